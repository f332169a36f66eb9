// std::terminate ends ics-repair-fleet with status 2 and a line on standard error. The C++ run time's own
// default handler names the exception through its demangler, which would add a large part to the
// executable; defining that handler here keeps it out. Windows build only.
#include <exception>

#include "common/StackGuard.h"
#include "fleet/Run.h"
#include "fleet/Texts.h"

namespace __gnu_cxx {  // NOLINT(cert-dcl58-cpp): the run time's documented hook for its default handler

void __verbose_terminate_handler() {
    win::startup::WriteToStdErr(fleet::texts::kInternalFailure, sizeof fleet::texts::kInternalFailure - 1);
    win::startup::EndProcess(fleet::kNoAnswer);
}

}  // namespace __gnu_cxx
