// The Windows calls of the wrapper's log path code, which the fleet tests link for its file names: its
// path functions are never called there, so each says so and fails.
#include <gtest/gtest.h>

#include "wrapper/win/Api.h"

namespace win {

DWORD GetFullPathNameW(const WCHAR*, DWORD, WCHAR*, WCHAR**) {
    ADD_FAILURE() << "the fleet tests resolve no log path";
    return 0;
}

DWORD GetFileAttributesW(const WCHAR*) {
    ADD_FAILURE() << "the fleet tests resolve no log path";
    return INVALID_FILE_ATTRIBUTES;
}

}  // namespace win
