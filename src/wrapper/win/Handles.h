// The owners of the handles the wrapper gets from Windows through its seam.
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

// What is given back by a call of its own, never closed. A mutex hold is declared after the unique_handle of its
// mutex, so that it is released before the handle is closed; an attribute list after its buffer, likewise.
using unique_mutex_hold = UniqueHandle<HANDLE, ReleaseMutex>;
using unique_lock_hold = UniqueHandle<SRWLOCK*, ReleaseSRWLockExclusive>;
using unique_event_source = UniqueHandle<HANDLE, DeregisterEventSource>;
using unique_local = UniqueHandle<HLOCAL, LocalFree>;
using unique_attribute_list = UniqueHandle<void*, DeleteProcThreadAttributeList>;

}  // namespace win
