#include "tool/rtl/ProcessorFaults.h"

#include <cxxabi.h>

#include <cstdint>
#include <exception>

#include "tool/rtl/EpilogueCode.h"
#include "tool/rtl/FaultTrampoline.h"
#include "tool/rtl/Process.h"
#include "tool/rtl/ProcessorExceptions.h"
#include "tool/rtl/StdOut.h"
#include "tool/win/Api.h"

namespace rtl {

namespace {

enum class Stage {
    Quiet,      // no fault yet
    Raised,     // a fault was raised as a failure: a later one is reported directly
    Reporting,  // a fault is being reported directly: a later one ends the process at once
};

// All in static storage: a fault may come when neither heap nor stack can be trusted.
struct State {
    win::DWORD mainThread = 0;
    // Where a direct report runs: high on the main thread's stack, above every frame of the steps.
    std::uintptr_t reportStack = 0;
    int scopes = 0;
    bool examining = false;
    Stage stage = Stage::Quiet;
    bool asErrorLine = false;
    ProcessorFault fault;
};
State state;

bool IsFault(const win::EXCEPTION_RECORD& record) noexcept {
    constexpr win::DWORD kSeverity = 0xC0000000;
    return (record.ExceptionCode & kSeverity) == kSeverity &&
           (record.ExceptionFlags & win::EXCEPTION_NONCONTINUABLE) == 0;
}

// The run time's own C++ failures that nothing caught, which it ends through std::terminate.
bool IsCxxThrow(const win::EXCEPTION_RECORD& record) noexcept {
    return (record.ExceptionCode & 0x20FFFFFF) == 0x20474343 &&
           (record.ExceptionFlags & win::EXCEPTION_NONCONTINUABLE) == 0;
}

win::HMODULE ModuleOf(const void* address) noexcept {
    win::HMODULE module = nullptr;
    if (!win::GetModuleHandleExW(
            win::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | win::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<const win::WCHAR*>(address), &module)) {
        return nullptr;
    }
    return module;
}

// Only the tool's own code is built for a raise at any instruction; a system module may handle its
// faults itself, and must see them first.
bool InOwnCode(const void* address) noexcept {
    const win::HMODULE module = ModuleOf(address);
    return module != nullptr && module == ModuleOf(reinterpret_cast<const void*>(&rtl_ProcessorFaultTrampoline));
}

// Whether a C++ failure is between its throw and its catch. Raised from inside that dispatch (a fault in
// the unwinder or a personality routine), a fault would be thrown into it; during the unwinding of a raised
// fault, a second one would take the first one's place in the report.
bool FailureInFlight() noexcept {
    return std::uncaught_exceptions() > 0;
}

void Record(const win::EXCEPTION_RECORD& record) noexcept {
    // The report names the fault that began it: one that comes while a raised fault unwinds is its
    // consequence. Once the raised fault is caught, a new one is recorded.
    if (state.stage == Stage::Raised && FailureInFlight()) return;
    state.fault.code = record.ExceptionCode;
    state.fault.address = record.ExceptionAddress;
    state.fault.parameterCount = record.NumberParameters < 2 ? record.NumberParameters : 2;
    for (win::DWORD i = 0; i < state.fault.parameterCount; ++i)
        state.fault.parameters[i] = record.ExceptionInformation[i];
}

[[noreturn]] void ReportErrorLine(const Exception& failure) noexcept {
    WriteErrorLine(failure);
    const std::int32_t ioResult = StdOut().TakeIOResult();
    if (ioResult != 0) {
        const BoundedText<32> ioMessage = InOutErrorText(ioResult);
        ReportUnhandledException(u"EInOutError", ioMessage.View(), failure.RaiseAddress());
    }
    NormalTermination();
}

[[noreturn]] void ReportUnhandled(const Exception& failure) noexcept {
    if (!FailureReportingInPlace()) RuntimeError(217, failure.RaiseAddress());
    ReportUnhandledException(failure.ClassName(), failure.Message(), failure.RaiseAddress());
}

// The direct report of the recorded fault; never returns, never unwinds.
[[noreturn]] void ReportRecordedFault() noexcept {
    VisitProcessorException(state.fault, [](const Exception& failure) {
        if (state.asErrorLine) ReportErrorLine(failure);
        ReportUnhandled(failure);
    });
    std::terminate();
}

// Resumes the thread in the direct report, on the report stack: after a stack overflow the fault's own
// stack has too little left for it (under Wine about 1 KB).
void ResumeInReport(win::CONTEXT& context, bool asErrorLine) noexcept {
    state.stage = Stage::Reporting;
    state.asErrorLine = asErrorLine;
    const std::uintptr_t top = state.reportStack > context.Rsp ? state.reportStack : context.Rsp;
    // As at the entry of a called function; the return address slot stays unused.
    context.Rsp = (top & ~std::uintptr_t{15}) - 8;
    context.Rip = reinterpret_cast<std::uintptr_t>(&ReportRecordedFault);
}

// The address the raise returns to, for the unwinder: the fault's own + 1, inside the faulting instruction.
std::uintptr_t RaiseReturnAddress() noexcept {
    return reinterpret_cast<std::uintptr_t>(state.fault.address) + 1;
}

// The unwinder reads the code at a frame's return address to tell whether the frame stands in an
// epilogue. Where the bytes after the faulting instruction's first one read as one, it would replay an
// epilogue that never ran; where the faulting instruction is itself the end of one (a `ret` to a corrupt
// address, a tail `jmp` through a corrupt register or pointer), the frame is torn down already and the
// unwinder would replay a prologue from the return slot. Neither fault can be raised. Code that cannot be
// read counts as such.
bool RaiseMisreadAsEpilogue() noexcept {
    unsigned char code[kEpilogueWindow + 1];
    std::size_t read = 0;
    // A failed read counts as unreadable even where it says it copied some bytes (a partial copy).
    if (!win::ReadProcessMemory(win::GetCurrentProcess(), state.fault.address, code, sizeof code, &read)) return true;
    // No bytes read at all are undecided in the first test, so `read - 1` is never taken from 0.
    return ReadsAsEpilogue(code, read) || ReadsAsEpilogue(code + 1, read - 1);
}

// Resumes the thread in the trampoline, as though the faulting instruction had called it.
void ResumeInRaise(win::CONTEXT& context) noexcept {
    // Before the write: should the write itself fault, that fault is reported directly.
    state.stage = Stage::Raised;
    // The unwinder looks the faulting frame up at this address minus one, the faulting instruction itself.
    context.Rsp -= sizeof(std::uintptr_t);
    *reinterpret_cast<std::uintptr_t*>(context.Rsp) = RaiseReturnAddress();
    context.Rip = reinterpret_cast<std::uintptr_t>(&rtl_ProcessorFaultTrampoline);
}

// The first look at every exception of the process, before any frame's own handler.
win::LONG OnException(win::EXCEPTION_POINTERS* pointers) {
    const win::EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    if (!IsFault(record) || win::GetCurrentThreadId() != state.mainThread || state.stage == Stage::Reporting) {
        return win::EXCEPTION_CONTINUE_SEARCH;
    }
    // A fault while the handler looks at one is left to the filter, so that it cannot come back here.
    if (state.examining) return win::EXCEPTION_CONTINUE_SEARCH;
    const bool overflow = record.ExceptionCode == win::EXCEPTION_STACK_OVERFLOW;
    state.examining = true;
    const bool ownCode = overflow || InOwnCode(record.ExceptionAddress);
    state.examining = false;
    if (!ownCode) return win::EXCEPTION_CONTINUE_SEARCH;
    Record(record);
    const bool firstInScope = state.stage == Stage::Quiet && state.scopes > 0;
    if (firstInScope && !overflow && !FailureInFlight() && !RaiseMisreadAsEpilogue()) {
        ResumeInRaise(*pointers->ContextRecord);
    } else {
        ResumeInReport(*pointers->ContextRecord, firstInScope);
    }
    return win::EXCEPTION_CONTINUE_EXECUTION;
}

// The last look, at what no handler took: always the unhandled-exception path.
win::LONG OnUnhandledException(win::EXCEPTION_POINTERS* pointers) {
    const win::EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    if (IsCxxThrow(record)) return win::EXCEPTION_CONTINUE_EXECUTION;
    // A fault while one is reported: the system ends the process, with the fault's code as its status.
    if (state.stage == Stage::Reporting) return win::EXCEPTION_EXECUTE_HANDLER;
    Record(record);
    state.stage = Stage::Reporting;
    state.asErrorLine = false;
    ReportRecordedFault();
}

}  // namespace

void InstallProcessorFaultHandling() noexcept {
    state.mainThread = win::GetCurrentThreadId();
    state.reportStack = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    // The first look at the thread's failure count may allocate it: here, not in the handler, where the
    // heap may be what broke.
    static_cast<void>(FailureInFlight());
    win::AddVectoredExceptionHandler(1, OnException);
    win::SetUnhandledExceptionFilter(OnUnhandledException);
}

void ReportUndeliveredProcessorFault() noexcept {
    // The type query, not std::current_exception: that would link the exception_ptr machinery.
    if (state.stage != Stage::Raised || abi::__cxa_current_exception_type() == nullptr) return;
    try {
        throw;
    } catch (const EExternal&) {
        state.stage = Stage::Reporting;
        state.asErrorLine = false;
        ReportRecordedFault();
    } catch (...) {
    }
}

ProcessorFaultScope::ProcessorFaultScope() noexcept {
    ++state.scopes;
}

ProcessorFaultScope::~ProcessorFaultScope() {
    --state.scopes;
}

}  // namespace rtl

extern "C" void rtl_RaiseProcessorFault() {
    rtl::VisitProcessorException(rtl::state.fault, [](const auto& failure) { throw failure; });
    std::terminate();
}
