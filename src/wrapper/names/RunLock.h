// One run at a time on a machine: a run that may run the tool holds one machine-wide mutex from before it
// checks or runs anything until its record is written, so runs started together take turns instead of
// meeting in the middle of a service restart.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "wrapper/base/Failure.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

// Global: runs in other sessions and services see the same mutex.
constexpr char16_t kRunLockName[] = u"Global\\ics-repair-run";

struct HeldMutex {
    win::unique_handle mutex;
    win::unique_mutex_hold hold;  // declared after mutex: released before the handle is closed
};
using RunLock = HeldMutex;

// How a mutex is waited for (WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT or WAIT_FAILED), and the call it makes.
struct MutexWait {
    std::function<win::DWORD(win::HANDLE)> wait;
    const char* call;
};

// Makes the named mutex (NameOwner.h) and waits for it, an abandoned one too. The failure is `late` when the
// wait ran out, `failing` with its call, or the name another program made (refused at once, givenUp).
Result<HeldMutex> TakeMutex(const char16_t* name, const MutexWait& wait, std::string_view failing, const Failure& late);

// Waits at most waitMs, what is left of the budget; its end is the failure then.
Result<RunLock> TakeRunLock(std::uint32_t waitMs);

}  // namespace wrapper
