// The log's append lock: a machine-wide named mutex of its own, held only while one record is written, in
// every mode. So no two runs of a machine ever append at once, even where an append is not one atomic step
// (Wine's is not), and a record's line-end check and its write see the same end of the file.
#pragma once

#include <cstdint>

#include "wrapper/base/Failure.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

constexpr char16_t kLogLockName[] = u"Global\\ics-repair-log";

// A record's write takes well under a second; one that waits longer than this for another is written
// without the lock, since a record lost costs more than the rare record written beside another.
constexpr std::uint32_t kLogLockWaitMs = 5'000;

class LogLock {
public:
    // Waits for the lock, at most waitMs. A name that another program made is not waited for.
    explicit LogLock(std::uint32_t waitMs = kLogLockWaitMs);

    // Why the record is written without the lock (the caller says it); nothing while it is held.
    const MaybeFailure& NotHeld() const { return notHeld_; }

private:
    win::unique_handle mutex_;
    win::unique_mutex_hold hold_;  // declared after mutex_: released before the handle is closed
    MaybeFailure notHeld_;
};

}  // namespace wrapper
