#include "wrapper/names/LogLock.h"

#include <string>
#include <utility>

#include "wrapper/names/Texts.h"

namespace wrapper {

static_assert(kLogLockWaitMs == 5'000, "texts::kNamesLogLockBusy gives the wait");

LogLock::LogLock(std::uint32_t waitMs) {
    Result<HeldMutex> lock =
        TakeMutex(kLogLockName, waitMs, texts::kNamesNoLogLock, [] { return Failure{texts::kNamesLogLockBusy}; });
    if (lock) {
        held_ = std::move(*lock);
        return;
    }
    notHeld_ = lock.failure();
    // Another program's name: the line says that the record is written without it.
    if (notHeld_->givenUp) notHeld_->what += texts::kNamesLogLockNotOurs;
}

}  // namespace wrapper
