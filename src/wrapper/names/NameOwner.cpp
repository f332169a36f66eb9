#include "wrapper/names/NameOwner.h"

#include "wrapper/names/Texts.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

using namespace win;

namespace {

// The names and SID strings are ASCII.
std::string Narrow(std::u16string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace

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
    return MadeByAnother(name, Narrow(text));
}

Failure MadeByAnother(std::u16string_view name, const std::optional<std::string>& owner) {
    std::string what = Narrow(name) + std::string(texts::kNamesMadeByAnother);
    what += owner ? std::string(texts::kNamesOwner) + *owner + ')' : std::string(texts::kNamesNoOwner);
    return Failure{.what = std::move(what), .givenUp = true};
}

}  // namespace wrapper
