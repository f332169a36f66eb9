// ics-fault-probe PROBE: the tool's own start-up, fault handling and failure handler around one fault of
// the kind PROBE names, so that the Wine cases see what each kind ends in. Inside the steps an owner
// stands for the registry object: its release writes "owner released" on standard output, so the order
// of its line and the error line shows whether the unwinding ran before the handler.
//
// ics-fault-probe memory N: the tool's own repair run, with every memory allocation from the Nth after the
// probe's start on failing: the probe is linked with its malloc wrapped (-Wl,--wrap=malloc), so the
// allocations of operator new and of the C++ run time's exception objects fail as well.
#include "tool/rtl/Exceptions.h"
#include "tool/rtl/Process.h"
#include "tool/rtl/ProcessorFaults.h"
#include "tool/rtl/StdOut.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "WrappedMalloc.h"
#include "common/UniqueHandle.h"
#include "tool/RepairRun.h"

namespace {

volatile int* volatile nowhere = nullptr;
volatile int zero = 0;
volatile int neverReached = -1;

// A frameless leaf: the fault leaves the stack pointer off the call alignment by 8.
__attribute__((noinline)) void WriteThroughNull() {
    *nowhere = 1;
}

// No failure may leave it: the raise meets std::terminate.
__attribute__((noinline)) void WriteThroughNullNoexcept() noexcept {
    *nowhere = 1;
}

__attribute__((noinline)) int Recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == neverReached) return 0;
    const int deeper = Recurse(depth + 1);
    return deeper + frame[0];
}

// A 32-bit getter, `mov eax,[rcx+0x58]; ret`: from its load's second byte on, 41 58 c3 reads as
// `pop r8; ret`, an epilogue for the unwinder, so its fault cannot be raised at the load.
extern "C" int probe_LoadField(const void* object);
asm(R"(
    .text
    .globl probe_LoadField
    .def probe_LoadField; .scl 2; .type 32; .endef
    .seh_proc probe_LoadField
probe_LoadField:
    .seh_endprologue
    movl 0x58(%rcx), %eax
    ret
    .seh_endproc
)");

DWORD WINAPI FaultOnThread(void*) {
    WriteThroughNull();
    return 0;
}

struct Owner {
    Owner() = default;
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    ~Owner() {
        rtl::StdOut().WriteText(u"owner released");
        rtl::StdOut().WriteLineEnd();
    }
};

bool Is(const char* probe, const char* name) {
    return std::strcmp(probe, name) == 0;
}

__attribute__((noinline)) void FaultIn(const char* probe) {
    if (Is(probe, "called")) WriteThroughNull();
    if (Is(probe, "noexcept")) WriteThroughNullNoexcept();
    if (Is(probe, "divide")) rtl::StdOut().WriteText(1 / zero == 0 ? u"" : u"?");
    if (Is(probe, "stack-overflow")) Recurse(0);
    if (Is(probe, "epilogue")) rtl::StdOut().WriteText(probe_LoadField(nullptr) == 0 ? u"" : u"?");
    if (Is(probe, "handler")) throw rtl::Exception(u"a failure before the fault");
    if (Is(probe, "thread")) {
        const win::UniqueHandle<HANDLE, CloseHandle> thread(
            CreateThread(nullptr, 0, FaultOnThread, nullptr, 0, nullptr));
        WaitForSingleObject(thread.get(), INFINITE);
    }
}

// The repair run's shape: the steps with the owner, and the failure handler writing the error line.
void Steps(const char* probe) {
    const rtl::ProcessorFaultScope faultsRaised;
    try {
        const Owner owner;
        if (Is(probe, "here")) *nowhere = 1;
        FaultIn(probe);
    } catch (const rtl::Exception& failure) {
        if (Is(probe, "handler")) *nowhere = 1;
        rtl::WriteErrorLine(failure);
        rtl::TestIOResult();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* probe = argc > 1 ? argv[1] : "";
    if (Is(probe, "memory") && argc > 2) {
        FailAllocationsFrom(std::atol(argv[2]));
        RunRepair();
    }
    rtl::SetConsoleProgramFlag();
    try {
        if (Is(probe, "before-start-up")) *nowhere = 1;
        rtl::StartUp();
        if (Is(probe, "start-up")) *nowhere = 1;
        Steps(probe);
        rtl::NormalTermination();
    } catch (...) {
        rtl::HandleUncaughtFailure(reinterpret_cast<const void*>(&Steps));
    }
}
