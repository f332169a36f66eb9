// std::terminate ends the wrapper with status 2 and a line on standard error, and, when memory ran out,
// with the record and the event of a run that ran out of it (ShortOfMemory.h). The C++ run time's own
// default handler names the exception through its demangler, which would add a large part to the
// executable; defining that handler here keeps it out. Nothing in it allocates but what the reserve serves:
// a failure inside the handler would abort the process with no line at all. Windows build only.
#include <exception>

#include "wrapper/ShortOfMemory.h"
#include "wrapper/base/StdErr.h"
#include "wrapper/win/Api.h"

namespace __gnu_cxx {  // NOLINT(cert-dcl58-cpp): the run time's documented hook for its default handler

// Declared by <exception> without the attribute; it never returns all the same.
void __verbose_terminate_handler() {
    // Written here and now, not handed to a writer's thread: the process ends right after.
    wrapper::WriteStdErrDirectly();
    win::ExitProcess(static_cast<win::DWORD>(wrapper::EndOnTerminate()));
}

}  // namespace __gnu_cxx
