// ics-guard-probe: the stack guard as the executables' own start-up (src/win/StackGuard.h) leaves it, seen
// by a static constructor, which runs before main, and by main. Prints "constructor HEX main HEX".
#include <cinttypes>
#include <cstdio>

#include "win/StackGuard.h"

namespace {

std::uintptr_t seenByConstructor = 0;

struct SeeGuard {
    SeeGuard() { seenByConstructor = __stack_chk_guard; }
};
const SeeGuard seeGuard;

}  // namespace

// The same entry as the executables', with a status of its own for an unseeded guard.
extern "C" __attribute__((no_stack_protector)) void ics_Start() {
    win::StartWithSeededStackGuard(3);
}

int main() {
    std::printf("constructor %016" PRIxPTR " main %016" PRIxPTR "\n", seenByConstructor, __stack_chk_guard);
}
