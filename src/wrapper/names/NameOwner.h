// Whose a named object is. The wrapper makes its own with an owner that only SYSTEM's token and an elevated
// administrator's may give (others fail with ERROR_INVALID_OWNER): any other owner, or none, is another program's.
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

// Owner Rights (OW) takes the creator's implicit READ_CONTROL and WRITE_DAC. The DACL comes first: Wine lays the
// parts out in the string's order, byte for byte as these objects always were (tests/wine/programs/NameSecurity.cpp).
constexpr char16_t kLockSddl[] = u"D:(A;;0x120001;;;SY)(A;;0x120001;;;BA)(A;;0x120001;;;OW)O:BA";
constexpr char16_t kMarkerSddl[] = u"D:(A;;0x120000;;;SY)(A;;0x120000;;;BA)(A;;0x120000;;;OW)O:BA";

// A lock is a mutex; the marker an event, never signalled: only its name matters.
enum class NamedObject { Lock, Marker };

// The object made with its SDDL string's security, or found and the wrapper's; else `failing` with the call
// that failed, or MadeByAnother.
Result<win::unique_handle> CreateNamed(NamedObject kind, const char16_t* name, std::string_view failing);

// Nothing when `object` (opened with READ_CONTROL) is owned by SYSTEM or Administrators; else
// MadeByAnother; or `cannotRead` with the call that could not read the owner or write it out.
MaybeFailure NotTheWrappers(win::HANDLE object, std::u16string_view name, std::string_view cannotRead);

// "NAME was made by another program (owner SID)", or "(no owner)" for an empty `ownerSid`.
Failure MadeByAnother(std::u16string_view name, std::u16string_view ownerSid);

}  // namespace wrapper
