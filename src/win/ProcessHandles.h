// The owner of the kernel handles the fleet wrapper gets from Windows through its seam.
#pragma once

#include "win/ProcessApi.h"
#include "win/UniqueHandle.h"

namespace win::process {

using unique_handle = UniqueHandle<HANDLE, CloseHandle>;

}  // namespace win::process
