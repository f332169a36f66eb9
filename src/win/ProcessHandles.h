// The owners of the kernel handles the fleet wrapper gets from Windows through its seam.
#pragma once

#include "win/ProcessApi.h"
#include "win/UniqueHandle.h"

namespace win::process {

using unique_handle = UniqueHandle<HANDLE, CloseHandle>;

// Ownership of a mutex this thread waited for: released, never closed. Declared after the unique_handle
// that holds the mutex, it is released before that owner closes the handle.
using unique_mutex_hold = UniqueHandle<HANDLE, ReleaseMutex>;

}  // namespace win::process
