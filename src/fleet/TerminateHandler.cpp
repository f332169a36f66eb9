// std::terminate (memory ran out, for one) ends the wrapper with status 2 and a line on standard error. The
// C++ run time's own default handler names the exception through its demangler, which would add a large
// part to the executable; defining that handler here keeps it out. Windows build only.
#include "fleet/FleetRun.h"
#include "fleet/Messages.h"
#include "win/ProcessApi.h"

namespace __gnu_cxx {  // NOLINT(cert-dcl58-cpp): the run time's documented hook for its default handler

[[noreturn]] void __verbose_terminate_handler() {
    fleet::SayOnStdErr("internal failure (out of memory?)");
    win::process::ExitProcess(fleet::kNoReport);
}

}  // namespace __gnu_cxx
