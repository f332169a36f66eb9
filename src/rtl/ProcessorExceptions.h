// Processor and system exceptions (access violations, stack overflow and the like). The compiler's C++
// exceptions do not unwind through such faults, so the process's last-chance filter reports them: as the
// error line of a failure class derived from Exception, with exit status 0 like any reported failure.
#pragma once

#include <cstdint>

#include "win/Api.h"

namespace rtl {

// Installed with the console-program flag, before anything can fault.
void InstallProcessorExceptionReport() noexcept;

// Writes "Error: <class>: <message>" for the fault on standard output and ends the run; a failure of that
// line goes to the unhandled-exception report. Needs no heap: the heap may be what broke.
[[noreturn]] void ReportProcessorException(win::DWORD code, const void* address, const std::uintptr_t* information,
                                           win::DWORD informationCount) noexcept;

}  // namespace rtl
