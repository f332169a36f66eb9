// The stack guard's seed and its failure, in place of the compiler's guard library: that library's set-up
// opens a CryptoAPI provider, which loads the RSA provider and, through it, the window and graphics
// libraries into every run. Built without the protector: it runs before the guard holds its value.
#include "win/StackGuard.h"

#include <windows.h>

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

namespace {

// RtlGenRandom: the system's random generator, exported by advapi32 as SystemFunction036 on every Windows
// the executables run on. It opens no CryptoAPI provider. Its documentation asks for the export by name.
using GenRandom = BOOLEAN(WINAPI*)(PVOID buffer, ULONG length);

bool SeedStackGuard() noexcept {
    // advapi32 is in both executables' imports, so it is loaded already.
    const HMODULE advapi32 = GetModuleHandleW(L"advapi32.dll");
    if (advapi32 == nullptr) return false;
    // Through void (*)(): a cast between function types the compiler accepts without a warning.
    const auto genRandom = reinterpret_cast<GenRandom>(
        reinterpret_cast<void (*)()>(GetProcAddress(advapi32, "SystemFunction036")));
    std::uintptr_t seed = 0;
    if (genRandom == nullptr || !genRandom(&seed, sizeof seed)) return false;
    __stack_chk_guard = seed;
    return true;
}

}  // namespace

void StartWithSeededStackGuard(unsigned unseededStatus) noexcept {
    // A guard that cannot be seeded would be a known value: the protection would be gone without a word.
    // The process ends instead, before it has done anything, with the status of a failed start-up.
    if (!SeedStackGuard()) ExitProcess(unseededStatus);
    ExitProcess(static_cast<UINT>(mainCRTStartup()));
}

}  // namespace win
