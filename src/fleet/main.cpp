// ics-repair-fleet FOLDER [/computers FILE] [/silent DAYS] [/csv FILE] [/html FILE]: every computer's last
// answer from a log folder the wrapper writes to, and an exit status for a monitoring task (src/fleet/Run.h).
#include <new>
#include <string>
#include <vector>

#include "common/ExceptionState.h"
#include "common/StackGuard.h"
#include "fleet/Run.h"
#include "fleet/Texts.h"

// The process's entry (the linker's --entry): the stack guard first, then the C run time and wmain.
extern "C" __attribute__((no_stack_protector)) void ics_Start() {
    rtl::StartWithSeededStackGuard(fleet::kNoAnswer, win::startup::SystemRandom, fleet::texts::kUnseededGuard);
}

int wmain(int argc, wchar_t** argv) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 arguments");
    rtl::TakeExceptionState();
    try {
        std::vector<std::u16string> arguments;
        for (int i = 1; i < argc; ++i) arguments.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
        return fleet::RunFleetView(arguments);
    } catch (const std::bad_alloc&) {
        fleet::SayOnStdErr(fleet::texts::kOutOfMemory);
        return fleet::kNoAnswer;
    }
}
