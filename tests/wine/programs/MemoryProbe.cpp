// Linked into ics-memory-probe-run.exe, a test build of the wrapper with its malloc wrapped
// (-Wl,--wrap=malloc): with ICS_MEMORY_PROBE_FAIL_FROM=N in the environment, the Nth allocation after the
// C run time's start (counted from this file's static constructor) and every one after it fail, those of
// operator new and of the C++ run time's exception objects included, as when the machine's memory has run
// out.
#include <windows.h>

#include <cstdlib>

#include "WrappedMalloc.h"

namespace {

struct Arm {
    Arm() {
        char text[24];
        const DWORD length = GetEnvironmentVariableA("ICS_MEMORY_PROBE_FAIL_FROM", text, sizeof text);
        if (length > 0 && length < sizeof text) FailAllocationsFrom(std::atol(text));
    }
};
const Arm arm;

}  // namespace
