#include "wrapper/names/NameOwner.h"

#include "wrapper/names/Texts.h"

namespace wrapper {

using namespace win;

Result<unique_handle> CreateNamed(NamedObject kind, const char16_t* name, std::string_view failing) {
    const bool lock = kind == NamedObject::Lock;
    void* descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(lock ? kLockSddl : kMarkerSddl, SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return Failure{failing, "ConvertStringSecurityDescriptorToSecurityDescriptorW", GetLastError()};
    }
    const unique_local security(descriptor);
    // Not inheritable: the tool gets its own handle to the marker put into it (HandMarkerTo).
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, 0};
    // Only the rights it needs: asking for all of them would fail on an object that another account created.
    unique_handle object(lock ? CreateMutexExW(&attributes, name, 0, kLockRights)
                              : CreateEventExW(&attributes, name, 0, kMarkerRights));
    if (!object) return Failure{failing, lock ? "CreateMutexExW" : "CreateEventExW", GetLastError()};
    // Another program's name would be waited for, or held by the tool and outlive it.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return object;
    if (MaybeFailure notOurs = NotTheWrappers(object.get(), name, failing)) return *notOurs;
    return object;
}

MaybeFailure NotTheWrappers(HANDLE object, std::u16string_view name, std::string_view cannotRead) {
    void* owner = nullptr;
    void* descriptor = nullptr;
    const DWORD read = GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                       nullptr, &descriptor);
    // The owner points into the descriptor: both go together.
    const unique_local heldDescriptor(descriptor);
    if (read != ERROR_SUCCESS) return Failure{cannotRead, "GetSecurityInfo", read};
    if (owner == nullptr) return MadeByAnother(name, {});
    if (IsWellKnownSid(owner, WinLocalSystemSid) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) {
        return std::nullopt;
    }
    WCHAR* text = nullptr;
    if (!ConvertSidToStringSidW(owner, &text)) {
        return Failure{cannotRead, "ConvertSidToStringSidW", GetLastError()};
    }
    const unique_local heldText(text);
    return MadeByAnother(name, text);
}

Failure MadeByAnother(std::u16string_view name, std::u16string_view ownerSid) {
    Failure failure{.givenUp = true};
    // ASCII, both: the names are the wrapper's, and a SID's text is digits and dashes.
    for (const char16_t c : name) failure.what += static_cast<char>(c);
    failure.what += texts::kNamesMadeByAnother;
    failure.what += ownerSid.empty() ? texts::kNamesNoOwner : texts::kNamesOwner;
    for (const char16_t c : ownerSid) failure.what += static_cast<char>(c);
    failure.what += ')';
    return failure;
}

}  // namespace wrapper
