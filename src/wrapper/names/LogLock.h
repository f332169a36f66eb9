// The log's append lock: a machine-wide mutex of its own, held only while one record is written, in every
// mode, so that no two runs append at once where an append is not atomic (Wine's is not), and a record's
// line-end check and its write see the same end of the file.
#pragma once

#include <cstdint>

#include "wrapper/names/RunLock.h"
#include "wrapper/output/Interrupt.h"

namespace wrapper {

constexpr char16_t kLogLockName[] = u"Global\\ics-repair-log";

// A record takes well under a second: one that waits longer is written without the lock, since a record
// lost costs more than one written beside another.
constexpr std::uint32_t kLogLockWaitMs = 5'000;

// Waits at most kLogLockWaitMs and parts/of of what the end has left, woken at the console's close; a name
// that another program made is not waited for. The failure says that the record is written without the lock.
Result<HeldMutex> TakeLogLock(EndClock& end, win::DWORD parts, win::DWORD of);

}  // namespace wrapper
