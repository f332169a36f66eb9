#include "wrapper/names/NameOwner.h"

#include <cstddef>
#include <cstdint>

#include "wrapper/names/LockSecurity.h"
#include "wrapper/names/Texts.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

using namespace win;

namespace {

// The names are the wrapper's own, in ASCII.
std::string Narrow(std::u16string_view name) {
    std::string text;
    for (const char16_t c : name) text += static_cast<char>(c);
    return text;
}

}  // namespace

std::string SidText(const void* sid) {
    const auto* bytes = static_cast<const std::uint8_t*>(sid);
    std::uint64_t authority = 0;
    for (int i = 2; i < 8; ++i) authority = authority << 8 | bytes[i];
    std::string text = "S-" + std::to_string(bytes[0]) + '-';
    // Windows writes an authority of 2^32 or more in hexadecimal, 12 digits.
    if (authority >> 32 == 0) {
        text += std::to_string(authority);
    } else {
        constexpr char kDigits[] = "0123456789ABCDEF";
        text += "0x";
        for (int shift = 44; shift >= 0; shift -= 4) text += kDigits[(authority >> shift) & 0xF];
    }
    for (std::uint8_t i = 0; i < bytes[1]; ++i) {
        const std::uint8_t* sub = bytes + 8 + std::size_t{4} * i;
        text += '-' + std::to_string(sub[0] | sub[1] << 8 | sub[2] << 16 | static_cast<std::uint32_t>(sub[3]) << 24);
    }
    return text;
}

MaybeFailure NotTheWrappers(HANDLE object, std::u16string_view name, std::string_view cannotRead) {
    void* owner = nullptr;
    void* descriptor = nullptr;
    // The owner's pointer points into the descriptor Windows allocated: read before the descriptor goes.
    const DWORD read = GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                       nullptr, &descriptor);
    const unique_local held(descriptor);
    if (read != ERROR_SUCCESS) return Failure{std::string(cannotRead), "GetSecurityInfo", read};
    if (IsRepairersSid(owner)) return std::nullopt;
    return MadeByAnother(name, owner == nullptr ? std::optional<std::string>() : SidText(owner));
}

Failure MadeByAnother(std::u16string_view name, const std::optional<std::string>& owner) {
    std::string what = Narrow(name);
    what += texts::kNamesMadeByAnother;
    if (owner) {
        what += texts::kNamesOwner;
        what += *owner;
        what += ')';
    } else {
        what += texts::kNamesNoOwner;
    }
    return Failure{.what = std::move(what), .givenUp = true};
}

}  // namespace wrapper
