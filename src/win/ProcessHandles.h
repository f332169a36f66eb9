// The owners of the handles the fleet wrapper gets from Windows through its seam: kernel objects, the
// registry keys and the service handles of its checks, and the hold of its run lock.
#pragma once

#include "win/ProcessApi.h"
#include "win/UniqueHandle.h"

namespace win::process {

using unique_handle = UniqueHandle<HANDLE, CloseHandle>;
using unique_hkey = UniqueHandle<HKEY, RegCloseKey>;
using unique_schandle = UniqueHandle<SC_HANDLE, CloseServiceHandle>;

// Ownership of a mutex this thread waited for: released, never closed. Declared after the unique_handle
// that holds the mutex, it is released before that owner closes the handle.
using unique_mutex_hold = UniqueHandle<HANDLE, ReleaseMutex>;

// A registered event source: deregistered, never closed.
using unique_event_source = UniqueHandle<HANDLE, DeregisterEventSource>;

// An initialized attribute list of a process start, deleted before its buffer goes.
using unique_attribute_list = UniqueHandle<void*, DeleteProcThreadAttributeList>;

}  // namespace win::process
