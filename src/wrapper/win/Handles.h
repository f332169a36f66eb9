// The owners of the handles the fleet wrapper gets from Windows through its seam: kernel objects, the
// registry keys and the service handles of its checks, files, and the hold of its run lock.
#pragma once

#include "common/UniqueHandle.h"
#include "wrapper/win/Api.h"

namespace win {

// Closes a kernel handle and leaves the last error as it was, so that a caller may read the error of the call
// that failed after an owner has closed what it held.
inline BOOL CloseKeepingLastError(HANDLE handle) noexcept {
    const DWORD error = GetLastError();
    const BOOL closed = CloseHandle(handle);
    SetLastError(error);
    return closed;
}

inline HANDLE InvalidHandle() noexcept {
    return INVALID_HANDLE_VALUE;
}

using unique_handle = UniqueHandle<HANDLE, CloseKeepingLastError>;
// A file's handle: CreateFileW's failure is INVALID_HANDLE_VALUE, not null.
using unique_file = UniqueHandle<HANDLE, CloseKeepingLastError, InvalidHandle>;
using unique_hkey = UniqueHandle<HKEY, RegCloseKey>;
using unique_schandle = UniqueHandle<SC_HANDLE, CloseServiceHandle>;

// Ownership of a mutex this thread waited for: released, never closed. Declared after the unique_handle
// that holds the mutex, it is released before that owner closes the handle.
using unique_mutex_hold = UniqueHandle<HANDLE, ReleaseMutex>;

// A slim lock this thread took: released on every path.
using unique_lock_hold = UniqueHandle<SRWLOCK*, ReleaseSRWLockExclusive>;

// A registered event source: deregistered, never closed.
using unique_event_source = UniqueHandle<HANDLE, DeregisterEventSource>;

// Memory that Windows allocated for the caller (a security descriptor), given back with LocalFree.
using unique_local = UniqueHandle<HLOCAL, LocalFree>;

// An initialized attribute list of a process start, deleted before its buffer goes.
using unique_attribute_list = UniqueHandle<void*, DeleteProcThreadAttributeList>;

}  // namespace win
