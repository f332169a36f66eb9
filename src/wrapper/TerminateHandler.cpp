// std::terminate's end (Wrapper.h). Defined here, the run time's own handler and its demangler stay out
// of the executable. A failure inside it would abort with no line, so it makes its texts without the heap.
#include <exception>

#include "wrapper/Wrapper.h"
#include "wrapper/win/Api.h"

namespace __gnu_cxx {  // NOLINT(cert-dcl58-cpp): the run time's documented hook for its default handler

// Declared by <exception> without the attribute; it never returns all the same.
void __verbose_terminate_handler() {
    win::ExitProcess(static_cast<win::DWORD>(wrapper::EndOnTerminate()));
}

}  // namespace __gnu_cxx
