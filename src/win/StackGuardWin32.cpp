// The stack guard's seed and its failure, in place of the compiler's guard library: that library's set-up
// opens a CryptoAPI provider, which loads the RSA provider and, through it, the window and graphics
// libraries into every run. Built without the protector: it runs before the guard holds its value.
#include "win/StackGuard.h"

#include <windows.h>
// After windows.h, which it needs.
#include <ntsecapi.h>

extern "C" {
// Zero until seeded; a process whose seed fails never runs a protected function.
std::uintptr_t __stack_chk_guard = 0;  // NOLINT(bugprone-reserved-identifier): the compiler's name

// A frame's copy of the guard no longer matches: the stack was overwritten. Nothing of the process may run
// any more (no handler, no unwinding, no exit routine), so it ends here with the system's own code for it.
[[noreturn]] void __stack_chk_fail() {  // NOLINT(bugprone-reserved-identifier): the compiler's name
    TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
    __builtin_trap();
}

// The C run time's console entry (crt2.o), which the linker would otherwise make the process's entry.
int mainCRTStartup();
}

namespace win {

// RtlGenRandom: the system's random generator, exported by advapi32 (as SystemFunction036) on every Windows
// the executables run on; it opens no CryptoAPI provider. mingw-w64's advapi32 import library has the
// export, so the loader binds it with the rest of the imports.
bool SystemRandom(void* buffer, unsigned long length) noexcept {
    return RtlGenRandom(buffer, length) != FALSE;
}

void StartWithSeededStackGuard(unsigned unseededStatus, RandomSource source) noexcept {
    std::uintptr_t seed = 0;
    // A guard that cannot be seeded would be a known value: the protection would be gone without a word.
    // The process ends instead, before it has done anything, with the status of a failed start-up.
    if (!source(&seed, sizeof seed)) ExitProcess(unseededStatus);
    __stack_chk_guard = seed;
    // As the generator's documentation asks; this frame stays under main for the whole run.
    SecureZeroMemory(&seed, sizeof seed);
    ExitProcess(static_cast<UINT>(mainCRTStartup()));
}

}  // namespace win
