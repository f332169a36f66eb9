// The security of the machine-wide mutexes (the run lock, the log's append lock): whoever creates one, only
// SYSTEM and Administrators may wait for it and release it, and the creator keeps no implicit right to read
// or change that. The descriptor is built at compile time from the table in LockSecurity.cpp.
#pragma once

#include "win/ProcessApi.h"

namespace fleet {

// SYNCHRONIZE | MUTEX_MODIFY_STATE: what taking and releasing a mutex needs, and all that a run asks for.
constexpr win::process::DWORD kLockRights = win::process::SYNCHRONIZE | win::process::MUTEX_MODIFY_STATE;

// The attributes to create a lock's mutex with: not inheritable, the descriptor above.
win::process::SECURITY_ATTRIBUTES* LockAttributes();

}  // namespace fleet
