// The log's append lock, held while one record is written: appends that are not atomic (Wine's) never meet,
// and a record's line-end check and its write see the same end of the file.
#pragma once

#include <cstdint>

#include "wrapper/names/RunLock.h"
#include "wrapper/output/Interrupt.h"

namespace wrapper {

constexpr char16_t kLogLockName[] = u"Global\\ics-repair-log";

// A record takes well under a second; then it is written without the lock: one lost costs more.
constexpr std::uint32_t kLogLockWaitMs = 5'000;

// Waits at most kLogLockWaitMs and parts/of of what the end has left, woken at the console's close; a name
// that another program made is not waited for. The failure says that the record is written without the lock.
Result<HeldMutex> TakeLogLock(EndClock& end, win::DWORD parts, win::DWORD of);

}  // namespace wrapper
