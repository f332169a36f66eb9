#include "wrapper/names/LogLock.h"

#include <string>
#include <utility>

#include "wrapper/names/Texts.h"

namespace wrapper {

static_assert(kLogLockWaitMs == 5'000, "texts::kNamesLogLockBusy gives the wait");

LogLock::LogLock() {
    Result<std::optional<HeldMutex>> lock = TakeMutex(kLogLockName, kLogLockWaitMs, texts::kNamesNoLogLock);
    if (!lock) {
        notHeld_ = lock.failure();
        // Another program's name: the line says that the record is written without it.
        if (notHeld_->call.empty()) notHeld_->what += texts::kNamesLogLockNotOurs;
    } else if (!*lock) {
        notHeld_ = Failure{std::string(texts::kNamesLogLockBusy)};
    } else {
        held_ = std::move(*lock);
    }
}

}  // namespace wrapper
