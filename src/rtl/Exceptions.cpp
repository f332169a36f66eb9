#include "rtl/Exceptions.h"

#include <new>

#include "rtl/BoundedText.h"
#include "win/Handles.h"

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

std::u16string_view InOutErrorFixedText(std::int32_t errorCode) noexcept {
    switch (errorCode) {
        case 2: return u"File not found";
        case 3: return u"Invalid filename";
        case 4: return u"Too many open files";
        case 5: return u"File access denied";
        case 100: return u"Read beyond end of file";
        case 101: return u"Disk full";
        case 106: return u"Invalid numeric input";
        default: return {};
    }
}

std::u16string InOutErrorMessage(std::int32_t errorCode) {
    std::u16string message(InOutErrorFixedText(errorCode));
    if (message.empty()) {
        message = u"I/O error ";
        AppendDecimal(message, errorCode);
    }
    return message;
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
    if (length == 0 || buffer == nullptr) return {};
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
