// One run at a time on a machine, so that runs started together take turns instead of meeting in the middle
// of a service restart.
#pragma once

#include <cstdint>
#include <utility>

#include "wrapper/base/Failure.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

// Global: runs in other sessions and services see the same mutex.
constexpr char16_t kRunLockName[] = u"Global\\ics-repair-run";

// A mutex this thread waited for, an abandoned one too.
struct HeldMutex {
    explicit HeldMutex(win::unique_handle waited) : mutex(std::move(waited)), hold(mutex.get()) {}

    win::unique_handle mutex;
    win::unique_mutex_hold hold;  // declared after mutex: released before the handle is closed
};
using RunLock = HeldMutex;

// Waits at most waitMs, what is left of the budget; its end is the failure then, and a name another program
// made is refused at once (givenUp).
Result<RunLock> TakeRunLock(std::uint32_t waitMs);

}  // namespace wrapper
