// The owners of the handles the fleet view gets from Windows through the seam: a file's and a search's, both
// INVALID_HANDLE_VALUE when empty.
#pragma once

#include "common/UniqueHandle.h"
#include "fleet/win/Api.h"

namespace win {

inline HANDLE InvalidHandle() noexcept {
    return INVALID_HANDLE_VALUE;
}

inline void CloseFile(HANDLE handle) noexcept {
    CloseHandle(handle);
}

inline void CloseFind(HANDLE handle) noexcept {
    FindClose(handle);
}

using unique_file = UniqueHandle<HANDLE, CloseFile, InvalidHandle>;
using unique_find = UniqueHandle<HANDLE, CloseFind, InvalidHandle>;

}  // namespace win
