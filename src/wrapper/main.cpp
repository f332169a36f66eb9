// ics-repair-run.exe: the process's entry and wmain (the run itself: Wrapper.h).
#include <new>
#include <string>
#include <vector>

#include "common/ExceptionState.h"
#include "common/StackGuard.h"
#include "wrapper/Wrapper.h"
#include "wrapper/base/Status.h"
#include "wrapper/base/StdErr.h"
#include "wrapper/base/Texts.h"

// The process's entry (the linker's --entry): the stack guard first, then the C run time and wmain. A guard
// that cannot be seeded ends the run with no report, and its line.
extern "C" __attribute__((no_stack_protector)) void ics_Start() {
    rtl::StartWithSeededStackGuard(wrapper::kNoReport, win::startup::SystemRandom, wrapper::texts::kBaseUnseededGuard);
}

int wmain(int argc, wchar_t** argv) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 arguments");
    // While memory is there: a shortage later is a std::bad_alloc like any other, and the end needs no heap.
    rtl::TakeExceptionState();
    std::vector<std::u16string> arguments;
    try {
        for (int i = 1; i < argc; ++i) arguments.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    } catch (const std::bad_alloc&) {
        // Not even the arguments: neither a log nor a mode to end with.
        wrapper::SayOnStdErr(wrapper::texts::kBaseOutOfMemory);
        return wrapper::kNoReport;
    }
    return wrapper::RunWrapper(arguments);
}
