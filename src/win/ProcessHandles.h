// The owners of the handles the fleet wrapper gets from Windows through its seam: kernel objects, the
// registry keys and the service handles of its checks.
#pragma once

#include "win/ProcessApi.h"
#include "win/UniqueHandle.h"

namespace win::process {

using unique_handle = UniqueHandle<HANDLE, CloseHandle>;
using unique_hkey = UniqueHandle<HKEY, RegCloseKey>;
using unique_schandle = UniqueHandle<SC_HANDLE, CloseServiceHandle>;

}  // namespace win::process
