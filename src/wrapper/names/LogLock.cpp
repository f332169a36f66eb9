#include "wrapper/names/LogLock.h"

#include <string>
#include <utility>

#include "wrapper/names/Texts.h"

namespace wrapper {

static_assert(kLogLockWaitMs == 5'000, "texts::kNamesLogLockBusy gives the wait");

LogLock::LogLock(EndClock& end, win::DWORD parts, win::DWORD of) {
    const MutexWait wait{[&end, parts, of](win::HANDLE mutex) { return end.Wait(mutex, kLogLockWaitMs, parts, of); },
                         "WaitForMultipleObjects"};
    Result<HeldMutex> lock =
        TakeMutex(kLogLockName, wait, texts::kNamesNoLogLock, [] { return Failure{texts::kNamesLogLockBusy}; });
    if (lock) {
        held_ = std::move(*lock);
        return;
    }
    notHeld_ = lock.failure();
    // Another program's name: the line says that the record is written without it.
    if (notHeld_->givenUp) notHeld_->what += texts::kNamesLogLockNotOurs;
}

}  // namespace wrapper
