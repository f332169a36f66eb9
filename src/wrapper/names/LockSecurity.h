// The security of the wrapper's machine-wide named objects (the run lock, the log's lock, the marker of a tool
// at work): only SYSTEM and Administrators get rights; Owner Rights (OW) takes the creator's implicit
// READ_CONTROL and WRITE_DAC; the owner is Administrators, which only SYSTEM's token and an elevated
// administrator's may give an object (others fail with ERROR_INVALID_OWNER).
#pragma once

#include <string_view>

#include "wrapper/base/Failure.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

// Taking and releasing a mutex, and reading its owner: all that a run asks of a lock.
constexpr win::DWORD kLockRights = win::SYNCHRONIZE | win::MUTEX_MODIFY_STATE | win::READ_CONTROL;
// A later run only opens the marker to see whether it is there, and whose it is.
constexpr win::DWORD kMarkerRights = win::SYNCHRONIZE | win::READ_CONTROL;
static_assert(kLockRights == 0x120001 && kMarkerRights == 0x120000, "the masks of the SDDL strings below");

// The DACL before the owner: Wine lays the parts out in the string's order, so its descriptor is byte for
// byte the one these objects always carried (tests/wine/programs/NameSecurity.cpp).
constexpr char16_t kLockSddl[] = u"D:(A;;0x120001;;;SY)(A;;0x120001;;;BA)(A;;0x120001;;;OW)O:BA";
constexpr char16_t kMarkerSddl[] = u"D:(A;;0x120000;;;SY)(A;;0x120000;;;BA)(A;;0x120000;;;OW)O:BA";

// The self-relative descriptor of `sddl`; when Windows cannot make it, `failing` with the call's error.
Result<win::unique_local> NameSecurity(const char16_t* sddl, std::string_view failing);

}  // namespace wrapper
