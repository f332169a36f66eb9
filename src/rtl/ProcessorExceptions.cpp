#include "rtl/ProcessorExceptions.h"

#include <string_view>

#include "rtl/BoundedText.h"
#include "rtl/Exceptions.h"
#include "rtl/Process.h"
#include "rtl/StdOut.h"

namespace rtl {

namespace {

struct Kind {
    win::DWORD code;
    std::u16string_view className;
    std::u16string_view message;
};

// The failure class reported for each kind of fault, each a descendant of Exception by name. No object is
// built: after a fault the heap may be what broke.
constexpr Kind kKinds[] = {
    {0xC0000005, u"EAccessViolation", u"Access violation"},
    {0xC00000FD, u"EStackOverflow", u"Stack overflow"},
    {0xC0000094, u"EDivByZero", u"Division by zero"},
    {0xC0000095, u"EIntOverflow", u"Integer overflow"},
    {0xC000008C, u"ERangeError", u"Range check error"},
    {0xC000008E, u"EZeroDivide", u"Floating point division by zero"},
    {0xC0000090, u"EInvalidOp", u"Invalid floating point operation"},
    {0xC0000091, u"EOverflow", u"Floating point overflow"},
    {0xC0000093, u"EUnderflow", u"Floating point underflow"},
    {0xC0000096, u"EPrivilege", u"Privileged instruction"},
    {0xC000001D, u"EPrivilege", u"Illegal instruction"},
};

void AppendAddress(BoundedText<512>& text, const void* address) {
    text.AppendHex(reinterpret_cast<std::uintptr_t>(address), 16);
}

}  // namespace

void InstallProcessorExceptionReport() noexcept {
    win::SetUnhandledExceptionFilter(ReportProcessorException);
}

void ReportProcessorException(win::DWORD code, const void* address, const std::uintptr_t* information,
                              win::DWORD informationCount) noexcept {
    std::u16string_view className = u"EExternalException";
    BoundedText<512> message;
    const Kind* kind = nullptr;
    for (const Kind& candidate : kKinds) {
        if (candidate.code == code) kind = &candidate;
    }
    if (kind != nullptr) {
        className = kind->className;
        message.Append(kind->message);
        message.Append(u" at address ");
        AppendAddress(message, address);
        if (code == 0xC0000005 && informationCount >= 2) {
            const std::uintptr_t access = information[0];
            message.Append(access == 0   ? u". Read of address "
                           : access == 8 ? u". Execution of address "
                                         : u". Write of address ");
            message.AppendHex(information[1], 16);
        }
    } else {
        message.Append(u"External exception ");
        message.AppendHex(code, 8);
        message.Append(u" at address ");
        AppendAddress(message, address);
    }

    TStdOut& out = StdOut();
    out.WriteText(u"Error: ");
    out.WriteText(className);
    out.WriteText(u": ");
    out.WriteText(message.View());
    out.WriteLineEnd();
    const std::int32_t ioResult = out.TakeIOResult();
    if (ioResult != 0) {
        const BoundedText<32> ioMessage = InOutErrorText(ioResult);
        ReportUnhandledException(u"EInOutError", ioMessage.View(), address);
    }
    NormalTermination();
}

}  // namespace rtl
