#include "tool/rtl/Exceptions.h"

#include <new>

#include "tool/rtl/BoundedText.h"
#include "tool/win/Handles.h"

namespace rtl {

namespace {
void AppendDecimal(std::u16string& text, std::int64_t number) {
    BoundedText<24> digits;
    digits.AppendDecimal(number);
    text += digits.View();
}
}  // namespace

// Constructors are kept out of line so that the caller's address is the place of the raise.
__attribute__((noinline)) Exception::Exception(std::u16string message)
    : message_(std::move(message)), raiseAddress_(RTL_CALLER_ADDRESS()) {}

Exception::Exception(std::u16string message, const void* raiseAddress) noexcept
    : message_(std::move(message)), raiseAddress_(raiseAddress) {}

__attribute__((noinline)) ERegistryException::ERegistryException(std::u16string message)
    : Exception(std::move(message), RTL_CALLER_ADDRESS()) {}

EOSError::EOSError(win::DWORD errorCode, std::u16string message, const void* raiseAddress) noexcept
    : Exception(std::move(message), raiseAddress), errorCode_(errorCode) {}

EInOutError::EInOutError(std::int32_t errorCode, const void* raiseAddress)
    : Exception(InOutErrorMessage(errorCode), raiseAddress), errorCode_(errorCode) {}

EHeapException::EHeapException(const void* raiseAddress) noexcept : Exception(std::u16string(), raiseAddress) {}

EOutOfMemory::EOutOfMemory(const void* raiseAddress) noexcept : EHeapException(raiseAddress) {}

BoundedText<32> InOutErrorText(std::int32_t errorCode) noexcept {
    BoundedText<32> text;
    switch (errorCode) {
        case 2: text.Append(u"File not found"); break;
        case 3: text.Append(u"Invalid filename"); break;
        case 4: text.Append(u"Too many open files"); break;
        case 5: text.Append(u"File access denied"); break;
        case 100: text.Append(u"Read beyond end of file"); break;
        case 101: text.Append(u"Disk full"); break;
        case 106: text.Append(u"Invalid numeric input"); break;
        default: text.Append(u"I/O error "); text.AppendDecimal(errorCode);
    }
    return text;
}

std::u16string InOutErrorMessage(std::int32_t errorCode) {
    return std::u16string(InOutErrorText(errorCode).View());
}

std::u16string_view TrimMessageEnd(std::u16string_view text) noexcept {
    while (!text.empty() && (text.back() <= u' ' || text.back() == u'.')) text.remove_suffix(1);
    return text;
}

std::u16string SystemMessageText(win::DWORD errorCode) {
    win::WCHAR* buffer = nullptr;
    const win::DWORD length =
        win::FormatMessageW(win::FORMAT_MESSAGE_ALLOCATE_BUFFER | win::FORMAT_MESSAGE_IGNORE_INSERTS |
                                win::FORMAT_MESSAGE_FROM_SYSTEM | win::FORMAT_MESSAGE_ARGUMENT_ARRAY,
                            nullptr, errorCode, 0, reinterpret_cast<win::WCHAR*>(&buffer), 0, nullptr);
    const win::unique_hlocal_string owner(buffer);
    if (length == 0) return {};
    return std::u16string(TrimMessageEnd(std::u16string_view(buffer, length)));
}

__attribute__((noinline)) void RaiseOSError(win::DWORD errorCode, std::u16string_view additional) {
    const void* raiseAddress = RTL_CALLER_ADDRESS();
    if (errorCode == 0) throw EOSError(errorCode, u"A call to an OS function failed", raiseAddress);
    std::u16string message = u"System Error.  Code: ";
    AppendDecimal(message, static_cast<std::int32_t>(errorCode));
    message += u".\r\n";
    message += SystemMessageText(errorCode);
    message += additional;
    throw EOSError(errorCode, std::move(message), raiseAddress);
}

namespace {
__attribute__((noinline)) void RaiseOutOfMemory() {
    throw EOutOfMemory(RTL_CALLER_ADDRESS());
}
}  // namespace

void InstallOutOfMemoryHandler() noexcept {
    std::set_new_handler(RaiseOutOfMemory);
}

}  // namespace rtl
