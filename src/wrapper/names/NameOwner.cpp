#include "wrapper/names/NameOwner.h"

#include "wrapper/names/Texts.h"

namespace wrapper {

using namespace win;

Result<unique_local> NameSecurity(const char16_t* sddl, std::string_view failing) {
    void* descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
        return Failure{std::string(failing), "ConvertStringSecurityDescriptorToSecurityDescriptorW", GetLastError()};
    }
    return unique_local(descriptor);
}

MaybeFailure NotTheWrappers(HANDLE object, std::u16string_view name, std::string_view cannotRead) {
    void* owner = nullptr;
    void* descriptor = nullptr;
    const DWORD read = GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                       nullptr, &descriptor);
    // The owner points into the descriptor: both go together.
    const unique_local heldDescriptor(descriptor);
    if (read != ERROR_SUCCESS) return Failure{std::string(cannotRead), "GetSecurityInfo", read};
    if (owner == nullptr) return MadeByAnother(name, std::nullopt);
    if (IsWellKnownSid(owner, WinLocalSystemSid) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) {
        return std::nullopt;
    }
    WCHAR* text = nullptr;
    if (!ConvertSidToStringSidW(owner, &text)) {
        return Failure{std::string(cannotRead), "ConvertSidToStringSidW", GetLastError()};
    }
    const unique_local heldText(text);
    const std::u16string_view sid(text);  // ASCII, as the names are
    return MadeByAnother(name, std::string(sid.begin(), sid.end()));
}

MaybeFailure NotOursIfFound(HANDLE object, std::u16string_view name, std::string_view cannotRead) {
    if (GetLastError() != ERROR_ALREADY_EXISTS) return std::nullopt;
    return NotTheWrappers(object, name, cannotRead);
}

Failure MadeByAnother(std::u16string_view name, const std::optional<std::string>& owner) {
    std::string what = std::string(name.begin(), name.end()) + std::string(texts::kNamesMadeByAnother);
    what += owner ? std::string(texts::kNamesOwner) + *owner + ')' : std::string(texts::kNamesNoOwner);
    return Failure{.what = std::move(what), .givenUp = true};
}

}  // namespace wrapper
