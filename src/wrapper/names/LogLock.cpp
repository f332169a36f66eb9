#include "wrapper/names/LogLock.h"

#include "wrapper/names/Texts.h"

namespace wrapper {

static_assert(kLogLockWaitMs == 5'000, "texts::kNamesLogLockBusy gives the wait");

Result<HeldMutex> TakeLogLock(EndClock& end, win::DWORD parts, win::DWORD of) {
    const MutexWait wait{[&end, parts, of](win::HANDLE mutex) { return end.Wait(mutex, kLogLockWaitMs, parts, of); },
                         "WaitForMultipleObjects"};
    Result<HeldMutex> lock = TakeMutex(kLogLockName, wait, texts::kNamesNoLogLock, Failure{texts::kNamesLogLockBusy});
    if (lock || !lock.failure().givenUp) return lock;
    Failure notOurs = lock.failure();
    notOurs.what += texts::kNamesLogLockNotOurs;
    return notOurs;
}

}  // namespace wrapper
