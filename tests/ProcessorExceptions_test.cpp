#include "tool/rtl/ProcessorExceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "FakeWindows.h"
#include "tool/RepairRun.h"
#include "tool/rtl/Process.h"
#include "tool/rtl/ProcessorFaults.h"

namespace {

const void* const kAddress = reinterpret_cast<const void*>(std::uintptr_t{0x140001535});
const std::string kAt = " in module ics-repair.exe at 0000000000001000.\r\n";
const std::string kWriteToNull = "Access violation at address 0000000140001535. Write of address 0000000000000000";

struct Fault {
    win::DWORD code = win::EXCEPTION_ACCESS_VIOLATION;
    std::vector<std::uintptr_t> information = {1, 0};
    const void* address = kAddress;
    win::DWORD thread = 0;  // 0: the thread that installed the handling
    win::DWORD flags = 0;
};

win::EXCEPTION_RECORD RecordOf(const Fault& fault) {
    win::EXCEPTION_RECORD record{};
    record.ExceptionCode = fault.code;
    record.ExceptionFlags = fault.flags;
    record.ExceptionAddress = fault.address;
    record.NumberParameters = static_cast<win::DWORD>(fault.information.size());
    std::copy(fault.information.begin(), fault.information.end(), record.ExceptionInformation);
    return record;
}

// Stands for the processor and the system: the tool's handlers see the fault as Windows shows it, first the
// vectored one, then the last-chance filter; the thread goes on where they leave it, or the system ends
// the process with the fault's code.
void Raise(fake::FakeWindows& fw, const Fault& fault) {
    const win::EXCEPTION_RECORD record = RecordOf(fault);
    if (fault.thread != 0) fw.threadId = fault.thread;
    alignas(16) std::uintptr_t faultingFrame[4] = {};
    win::CONTEXT context{reinterpret_cast<std::uintptr_t>(faultingFrame + 4),
                         reinterpret_cast<std::uintptr_t>(fault.address)};
    win::EXCEPTION_POINTERS pointers{&record, &context};
    win::LONG verdict = fw.vectoredHandler != nullptr ? fw.vectoredHandler(&pointers) : win::EXCEPTION_CONTINUE_SEARCH;
    if (verdict == win::EXCEPTION_CONTINUE_SEARCH && fw.unhandledExceptionFilter != nullptr) {
        verdict = fw.unhandledExceptionFilter(&pointers);
    }
    if (verdict == win::EXCEPTION_CONTINUE_EXECUTION) {
        reinterpret_cast<void (*)()>(context.Rip)();
        return;
    }
    win::ExitProcess(fault.code);
}

// Every address lies in the tool's own module, 0x1000 bytes in for the fault's address.
void OneModule(fake::FakeWindows& fw) {
    fw.imageBase = reinterpret_cast<std::uintptr_t>(kAddress) - 0x1000;
}

// A fault at the given occurrences of calls, e.g. {"RegSetValueExW", 1}.
void FaultAt(fake::FakeWindows& fw, std::multimap<std::string, int> at, const Fault& fault = {}) {
    fw.onCall = [&fw, at, fault, counts = std::map<std::string, int>()](const std::string& name) mutable {
        const int occurrence = ++counts[name];
        const auto [first, last] = at.equal_range(name);
        if (std::any_of(first, last, [&](const auto& entry) { return entry.second == occurrence; })) Raise(fw, fault);
    };
}

std::ptrdiff_t IndexOf(const fake::Outcome& outcome, const std::string& prefix) {
    const auto found = std::find_if(outcome.calls.begin(), outcome.calls.end(),
                                    [&](const auto& call) { return call.rfind(prefix, 0) == 0; });
    return found == outcome.calls.end() ? -1 : found - outcome.calls.begin();
}

// The registry step faults: every kind comes out as the tool's error line with its class and message,
// after the unwinding released the registry object; a stack overflow has no stack to unwind with and is
// reported at once.
TEST(ProcessorFault, EveryKindIsTheErrorLineOfItsClass) {
    struct Case {
        win::DWORD code;
        std::vector<std::uintptr_t> information;
        std::string line;
        bool unwound;
    };
    const Case cases[] = {
        {0xC0000005, {1, 0}, "EAccessViolation: " + kWriteToNull, true},
        {0xC0000005,
         {0, 0x10},
         "EAccessViolation: Access violation at address 0000000140001535. Read of address 0000000000000010",
         true},
        {0xC0000005,
         {8, 0x140001535},
         "EAccessViolation: Access violation at address 0000000140001535. Execution of address 0000000140001535",
         true},
        {0xC00000FD, {}, "EStackOverflow: Stack overflow at address 0000000140001535", false},
        {0xC0000094, {}, "EDivByZero: Division by zero at address 0000000140001535", true},
        {0xC0000095, {}, "EIntOverflow: Integer overflow at address 0000000140001535", true},
        {0xC000008C, {}, "ERangeError: Range check error at address 0000000140001535", true},
        {0xC000008E, {}, "EZeroDivide: Floating point division by zero at address 0000000140001535", true},
        {0xC0000090, {}, "EInvalidOp: Invalid floating point operation at address 0000000140001535", true},
        {0xC0000091, {}, "EOverflow: Floating point overflow at address 0000000140001535", true},
        {0xC0000093, {}, "EUnderflow: Floating point underflow at address 0000000140001535", true},
        {0xC0000096, {}, "EPrivilege: Privileged instruction at address 0000000140001535", true},
        {0xC000001D, {}, "EPrivilege: Illegal instruction at address 0000000140001535", true},
        {0xE0434F4D, {}, "EExternalException: External exception E0434F4D at address 0000000140001535", true},
    };
    for (const Case& c : cases) {
        fake::FakeWindows fw;
        OneModule(fw);
        FaultAt(fw, {{"RegSetValueExW", 1}}, {c.code, c.information});
        const fake::Outcome outcome = fw.RunInChild([] { RunRepair(); });
        EXPECT_EQ(outcome.stdOut, "Error: " + c.line + "\r\n") << c.line;
        EXPECT_EQ(outcome.stdErr, "") << c.line;
        EXPECT_EQ(outcome.exitCode, 0) << c.line;
        const std::ptrdiff_t release = IndexOf(outcome, "RegCloseKey(");
        if (c.unwound) {
            EXPECT_NE(release, -1) << c.line;
            EXPECT_LT(release, IndexOf(outcome, "WideCharToMultiByte(")) << c.line << ": released first";
        } else {
            EXPECT_EQ(release, -1) << c.line;
        }
        EXPECT_EQ(IndexOf(outcome, "OpenSCManagerW("), -1) << c.line << ": the steps ended at the fault";
    }
}

// Where the code after the faulting instruction's first byte reads as an epilogue, the unwinder would
// replay one that never ran; where the faulting instruction ends an epilogue, the frame is gone already and
// the unwinder would replay a prologue from the return slot. Either fault is reported at once, as the error
// line, without unwinding.
TEST(ProcessorFault, CodeThatReadsAsAnEpilogueAtOrAfterTheFaultIsReportedWithoutTheRaise) {
    struct Case {
        const char* name;
        std::string code;  // at the fault's address
        bool readFails;
        bool unwound;
    };
    const Case cases[] = {
        {"mov eax,[rcx+0x58]; ret: pop r8; ret after its first byte", "\x8b\x41\x58\xc3", false, false},
        {"mov rax,[rsp+0x28]; add rsp,0x38; ret", "\x48\x8b\x44\x24\x28\x48\x83\xc4\x38\xc3", false, true},
        {"mov eax,[rbp+8]; mov ebx,eax", "\x8b\x45\x08\x89\xc3", false, true},
        {"rep movsb, the copy's own fault", "\xf3\xa4\x90", false, true},
        {"call [rax+8]", "\xff\x50\x08\x90", false, true},
        {"pops to the end of the window after the first byte: undecided", "\x8b" + std::string(32, '\x5b'), false,
         false},
        {"code that cannot be read", "\x8b\x45\x08\x89\xc3", true, false},
        // The fault at the epilogue's last instruction.
        {"ret to a non-canonical address", "\xc3\xcc\xcc", false, false},
        {"rep ret", "\xf3\xc3\xcc", false, false},
        {"ret 8", std::string("\xc2\x08\x00\xcc", 4), false, false},
        {"jmp rax, a tail call through a corrupt register", "\xff\xe0\xcc", false, false},
        {"rex.w jmp rax", "\x48\xff\xe0\xcc", false, false},
        {"jmp [rax+8], a tail call through a corrupt pointer", "\xff\x60\x08\xcc", false, false},
        {"jmp [r12]", "\x41\xff\x24\x24\xcc", false, false},
    };
    for (const Case& c : cases) {
        fake::FakeWindows fw;
        OneModule(fw);
        fw.codeBytes[reinterpret_cast<std::uintptr_t>(kAddress)] = c.code;
        if (c.readFails) fw.failures.push_back({"ReadProcessMemory", 0, 299});
        FaultAt(fw, {{"RegSetValueExW", 1}});
        const fake::Outcome outcome = fw.RunInChild([] { RunRepair(); });
        EXPECT_EQ(outcome.stdOut, "Error: EAccessViolation: " + kWriteToNull + "\r\n") << c.name;
        EXPECT_EQ(outcome.exitCode, 0) << c.name;
        EXPECT_EQ(IndexOf(outcome, "RegCloseKey(") != -1, c.unwound) << c.name;
        EXPECT_NE(std::find(outcome.calls.begin(), outcome.calls.end(), "ReadProcessMemory(own, 0x140001535, 33)"),
                  outcome.calls.end())
            << c.name << ": the faulting instruction and the window after its first byte";
    }
}

// Code after the fault that runs into an unreadable page: the read fails though it says how many bytes it
// copied. Those bytes alone would read as no epilogue; a failed read counts as one, and the fault is reported
// at once.
TEST(ProcessorFault, CodeReadOnlyInPartIsReportedWithoutTheRaise) {
    const std::size_t readableCases[] = {5, 4};
    for (const std::size_t readable : readableCases) {
        fake::FakeWindows fw;
        OneModule(fw);
        fw.codeBytes[reinterpret_cast<std::uintptr_t>(kAddress)] = "\x8b\x45\x08\x89\xc3";
        fw.unreadableFrom = reinterpret_cast<std::uintptr_t>(kAddress) + readable;
        FaultAt(fw, {{"RegSetValueExW", 1}});
        const fake::Outcome outcome = fw.RunInChild([] { RunRepair(); });
        EXPECT_EQ(outcome.stdOut, "Error: EAccessViolation: " + kWriteToNull + "\r\n") << readable;
        EXPECT_EQ(IndexOf(outcome, "RegCloseKey("), -1) << readable << ": not unwound";
    }
}

// The handler leaves the thread as though the faulting instruction had called the raise: one return
// address pushed, the fault's own + 1, inside the faulting instruction.
TEST(ProcessorFault, ResumesInTheRaiseAsThoughCalledFromTheFault) {
    fake::FakeWindows fw;
    OneModule(fw);
    const fake::Outcome outcome = fw.RunInChild([&fw] {
        rtl::SetConsoleProgramFlag();
        rtl::StartUp();
        const rtl::ProcessorFaultScope faultsRaised;
        const win::EXCEPTION_RECORD record = RecordOf({});
        std::uintptr_t faultingFrame[4] = {};
        const auto top = reinterpret_cast<std::uintptr_t>(faultingFrame + 4);
        win::CONTEXT context{top, reinterpret_cast<std::uintptr_t>(kAddress)};
        win::EXCEPTION_POINTERS pointers{&record, &context};
        const bool continued = fw.vectoredHandler(&pointers) == win::EXCEPTION_CONTINUE_EXECUTION;
        const bool pushed = context.Rsp == top - 8 && faultingFrame[3] == 0x140001536;
        const bool elsewhere = context.Rip != reinterpret_cast<std::uintptr_t>(kAddress);
        try {
            reinterpret_cast<void (*)()>(context.Rip)();
        } catch (const rtl::Exception& failure) {
            const bool raised =
                std::u16string_view(failure.ClassName()) == u"EAccessViolation" && failure.RaiseAddress() == kAddress;
            win::ExitProcess(continued && pushed && elsewhere && raised ? 42 : 1);
        }
    });
    EXPECT_EQ(outcome.exitCode, 42) << "continued, one return address pushed, resumed elsewhere, raised there";
}

// A direct report runs on the higher of the fault's own stack pointer and the report stack (taken where the
// handling was installed, just below the installing frame), 16-byte aligned less 8, as a call leaves it.
// Once it is under way, a later fault is no longer the handler's.
TEST(ProcessorFault, TheDirectReportRunsHighOnTheStackAlignedAsACallLeavesIt) {
    struct Case {
        std::uintptr_t faultRsp;
        std::uintptr_t expected;  // 0: on the report stack
    };
    const Case cases[] = {
        {0xFFFFFFFFFFFFF0F3, 0xFFFFFFFFFFFFF0E8},  // above every stack: the fault's own
        {0xFFFFFFFFFFFFF100, 0xFFFFFFFFFFFFF0F8},
        {0x1003, 0},  // below every stack: the report stack
        {0x1008, 0},
    };
    for (const Case& c : cases) {
        fake::FakeWindows fw;
        OneModule(fw);
        const fake::Outcome outcome = fw.RunInChild([&fw, c] {
            const char here = 0;
            const auto frame = reinterpret_cast<std::uintptr_t>(&here);
            rtl::SetConsoleProgramFlag();
            rtl::StartUp();
            const win::EXCEPTION_RECORD record = RecordOf({win::EXCEPTION_STACK_OVERFLOW, {}, kAddress});
            win::CONTEXT context{c.faultRsp, reinterpret_cast<std::uintptr_t>(kAddress)};
            win::EXCEPTION_POINTERS pointers{&record, &context};
            const bool continued = fw.vectoredHandler(&pointers) == win::EXCEPTION_CONTINUE_EXECUTION;
            const bool placed = c.expected != 0
                                    ? context.Rsp == c.expected
                                    : context.Rsp % 16 == 8 && context.Rsp < frame && context.Rsp > frame - 4096;
            win::CONTEXT later{c.faultRsp, reinterpret_cast<std::uintptr_t>(kAddress)};
            win::EXCEPTION_POINTERS laterPointers{&record, &later};
            const bool laterPassed = fw.vectoredHandler(&laterPointers) == win::EXCEPTION_CONTINUE_SEARCH;
            win::ExitProcess(continued && placed && laterPassed ? 42 : 1);
        });
        EXPECT_EQ(outcome.exitCode, 42) << std::hex << c.faultRsp;
    }
}

// Outside the steps, on another thread, in another module, or after a first fault: the unhandled-exception
// path, never an error line with status 0; and a fault while a fault is reported does not loop.
TEST(ProcessorFault, ElsewhereGoesToTheUnhandledPath) {
    struct Case {
        const char* name;
        std::multimap<std::string, int> at;
        Fault fault;
        std::function<void(fake::FakeWindows&)> arrange;
        std::string stdOut;
        std::string stdErr;
        int exitCode;
    };
    const Fault overflow{win::EXCEPTION_STACK_OVERFLOW, {}, kAddress};
    const std::string violationReport = "Exception EAccessViolation" + kAt + kWriteToNull + ".\r\n\r\n";
    const auto foreign = reinterpret_cast<const void*>(std::uintptr_t{0x7FF800001000});
    const Case cases[] = {
        {"start-up, before the reporting is in place",
         {{"GetACP", 1}},
         {},
         nullptr,
         "Runtime error 217 at 0000000140001535\r\n",
         "",
         217},
        {"stack overflow in the start-up",
         {{"GetACP", 1}},
         overflow,
         nullptr,
         "Runtime error 217 at 0000000140001535\r\n",
         "",
         217},
        {"normal termination", {{"ExitProcess", 1}}, {}, nullptr, "Successful\r\n", violationReport, 1},
        {"stack overflow in the normal termination",
         {{"ExitProcess", 1}},
         overflow,
         nullptr,
         "Successful\r\n",
         "Exception EStackOverflow" + kAt + "Stack overflow at address 0000000140001535.\r\n\r\n",
         1},
        {"another thread",
         {{"RegSetValueExW", 1}},
         {win::EXCEPTION_ACCESS_VIOLATION, {1, 0}, kAddress, 2},
         nullptr,
         "",
         violationReport,
         1},
        {"a module of the system",
         {{"RegSetValueExW", 1}},
         {win::EXCEPTION_ACCESS_VIOLATION, {1, 0}, foreign},
         [&](auto& fw) { fw.foreignCode.insert(foreign); },
         "",
         "Exception EAccessViolation" + kAt +
             "Access violation at address 00007FF800001000. Write of address 0000000000000000.\r\n\r\n",
         1},
        {"the handler's error line, after a raised fault",
         {{"RegSetValueExW", 1}, {"WideCharToMultiByte", 1}},
         {},
         nullptr,
         "",
         violationReport,
         1},
        {"a fault while the handler looks at one",
         {{"RegSetValueExW", 1}, {"GetModuleHandleExW", 1}},
         {},
         nullptr,
         "",
         violationReport,
         1},
        {"a breakpoint in the steps: not an error, left to the filter",
         {{"RegSetValueExW", 1}},
         {0x80000003, {}, kAddress},
         nullptr,
         "",
         "Exception EExternalException" + kAt + "External exception 80000003 at address 0000000140001535.\r\n\r\n",
         1},
        {"a non-continuable fault in the steps: left to the filter",
         {{"RegSetValueExW", 1}},
         {win::EXCEPTION_ACCESS_VIOLATION, {1, 0}, kAddress, 0, win::EXCEPTION_NONCONTINUABLE},
         nullptr,
         "",
         violationReport,
         1},
        {"a fault while the filter reports one: the system ends the process",
         {{"RegSetValueExW", 1}, {"WideCharToMultiByte", 1}},
         {win::EXCEPTION_ACCESS_VIOLATION, {1, 0}, kAddress, 2},
         nullptr,
         "",
         "",
         static_cast<int>(win::EXCEPTION_ACCESS_VIOLATION)},
        {"a fault while one is reported: the system ends the process",
         {{"RegSetValueExW", 1}, {"WideCharToMultiByte", 1}, {"WideCharToMultiByte", 2}},
         {},
         nullptr,
         "",
         "",
         static_cast<int>(win::EXCEPTION_ACCESS_VIOLATION)},
    };
    for (const Case& c : cases) {
        fake::FakeWindows fw;
        OneModule(fw);
        fw.services[u"SharedAccess"].state = win::SERVICE_STOPPED;
        if (c.arrange) c.arrange(fw);
        FaultAt(fw, c.at, c.fault);
        const fake::Outcome outcome = fw.RunInChild([] { RunRepair(); });
        EXPECT_EQ(outcome.stdOut, c.stdOut) << c.name;
        EXPECT_EQ(outcome.stdErr, c.stdErr) << c.name;
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name;
    }
}

// A fault at the given occurrence of a call, each with its own record.
void FaultsAt(fake::FakeWindows& fw, std::vector<std::pair<std::pair<std::string, int>, Fault>> at) {
    fw.onCall = [&fw, at, counts = std::map<std::string, int>()](const std::string& name) mutable {
        const int occurrence = ++counts[name];
        for (const auto& [call, fault] : at) {
            if (call.first == name && call.second == occurrence) Raise(fw, fault);
        }
    };
}

// Which fault a report names: the one that began it. A second fault while a raised one unwinds (here in
// the registry object's release) is its consequence; once the raised fault is caught, a fault in the
// failure handler is a new one. A fault while a C++ failure is between its throw and its catch (in the
// unwinder, or a release the unwinding runs) is reported at once: raised, it would be thrown into the
// dispatch of the other.
TEST(ProcessorFault, TheReportNamesTheFaultThatBeganIt) {
    const Fault overflow{win::EXCEPTION_INT_OVERFLOW, {}, reinterpret_cast<const void*>(std::uintptr_t{0x140002535})};
    const std::string overflowText = "Integer overflow at address 0000000140002535";
    struct Case {
        const char* name;
        std::vector<std::pair<std::pair<std::string, int>, Fault>> at;
        bool refuseWrite;
        std::string stdOut;
        std::string stdErr;
        int exitCode;
    };
    const Case cases[] = {
        {"a second fault while the first unwinds",
         {{{"RegSetValueExW", 1}, {}}, {{"RegCloseKey", 1}, overflow}},
         false,
         "",
         "Exception EAccessViolation" + kAt + kWriteToNull + ".\r\n\r\n",
         1},
        {"a second fault in the failure handler, after the catch",
         {{{"RegSetValueExW", 1}, {}}, {{"WideCharToMultiByte", 1}, overflow}},
         false,
         "",
         "Exception EIntOverflow in module ics-repair.exe at 0000000000002000.\r\n" + overflowText + ".\r\n\r\n",
         1},
        {"a fault while a refused write unwinds",
         {{{"RegCloseKey", 1}, overflow}},
         true,
         "Error: EIntOverflow: " + overflowText + "\r\n",
         "",
         0},
    };
    for (const Case& c : cases) {
        fake::FakeWindows fw;
        OneModule(fw);
        if (c.refuseWrite) fw.failures.push_back({"RegSetValueExW", 0, win::ERROR_ACCESS_DENIED});
        FaultsAt(fw, c.at);
        const fake::Outcome outcome = fw.RunInChild([] { RunRepair(); });
        EXPECT_EQ(outcome.stdOut, c.stdOut) << c.name;
        EXPECT_EQ(outcome.stdErr, c.stdErr) << c.name;
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name;
    }
}

// A C++ failure that nothing caught reaches the last-chance filter too: the run time's own end, through
// std::terminate, follows only when the filter lets the raise return. Only this run time's failures are
// its own: another's is reported like any exception.
TEST(ProcessorFault, UncaughtCxxFailureIsLeftToTheRunTime) {
    struct Case {
        const char* name;
        win::DWORD code;
        int exitCode;  // 42: the filter let the raise return
        std::string stdErr;
    };
    const Case cases[] = {
        {"this run time's", 0x20474343, 42, ""},
        {"another's, from a module of the system, say", 0xE06D7363, 1,
         "Exception EExternalException" + kAt + "External exception E06D7363 at address 0000000140001535.\r\n\r\n"},
    };
    for (const Case& c : cases) {
        fake::FakeWindows fw;
        const fake::Outcome outcome = fw.RunInChild([&fw, &c] {
            rtl::SetConsoleProgramFlag();
            rtl::StartUp();
            const win::EXCEPTION_RECORD record = RecordOf({c.code, {}, kAddress});
            win::CONTEXT context{};
            win::EXCEPTION_POINTERS pointers{&record, &context};
            const win::LONG verdict = fw.unhandledExceptionFilter(&pointers);
            win::ExitProcess(verdict == win::EXCEPTION_CONTINUE_EXECUTION ? 42 : 3);
        });
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(outcome.stdErr, c.stdErr) << c.name;
    }
}

// std::terminate's handler asks first whether the failure in hand is a raised fault that met a function no
// failure may leave: that one is reported as the fault it is; any other is left to the run-time error line.
TEST(ProcessorFault, UndeliveredRaiseIsReportedOnTheUnhandledPath) {
    for (const bool raisedFault : {true, false}) {
        fake::FakeWindows fw;
        OneModule(fw);
        const fake::Outcome outcome = fw.RunInChild([&fw, raisedFault] {
            rtl::SetConsoleProgramFlag();
            rtl::StartUp();
            const rtl::ProcessorFaultScope faultsRaised;
            try {
                if (raisedFault) Raise(fw, {});
                throw rtl::Exception(u"no fault");
            } catch (...) {
                rtl::ReportUndeliveredProcessorFault();
            }
            win::ExitProcess(42);
        });
        if (raisedFault) {
            EXPECT_EQ(outcome.stdErr, "Exception EAccessViolation" + kAt + kWriteToNull + ".\r\n\r\n");
            EXPECT_EQ(outcome.exitCode, 1);
        } else {
            EXPECT_EQ(outcome.stdErr, "");
            EXPECT_EQ(outcome.exitCode, 42);
        }
    }
}

// With no failure in hand at all (std::terminate called outside a catch after a raised fault was handled),
// the undelivered-fault report returns too.
TEST(ProcessorFault, UndeliveredReportReturnsWithNoFailureInHand) {
    fake::FakeWindows fw;
    OneModule(fw);
    const fake::Outcome outcome = fw.RunInChild([&fw] {
        rtl::SetConsoleProgramFlag();
        rtl::StartUp();
        const rtl::ProcessorFaultScope faultsRaised;
        try {
            Raise(fw, {});
        } catch (const rtl::Exception&) {
        }
        rtl::ReportUndeliveredProcessorFault();
        win::ExitProcess(42);
    });
    EXPECT_EQ(outcome.stdErr, "");
    EXPECT_EQ(outcome.exitCode, 42);
}

TEST(ProcessorFault, FailedErrorLineOfAStackOverflowGoesToTheUnhandledReport) {
    fake::FakeWindows fw;
    OneModule(fw);
    fw.stdOut->type = win::FILE_TYPE_CHAR;
    fw.stdOut->failWrites = win::ERROR_ACCESS_DENIED;
    FaultAt(fw, {{"RegSetValueExW", 1}}, {win::EXCEPTION_STACK_OVERFLOW, {}, kAddress});
    const fake::Outcome outcome = fw.RunInChild([] { RunRepair(); });
    EXPECT_EQ(outcome.stdErr, "Exception EInOutError" + kAt + "File access denied.\r\n\r\n");
    EXPECT_EQ(outcome.exitCode, 1);
}

}  // namespace
