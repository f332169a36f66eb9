#include "wrapper/names/LogLock.h"

#include <utility>

#include "wrapper/names/NameOwner.h"
#include "wrapper/names/Texts.h"

namespace wrapper {

using namespace win;

static_assert(kLogLockWaitMs == 5'000, "texts::kNamesLogLockBusy gives the wait");

Result<HeldMutex> TakeLogLock(EndClock& end, DWORD parts, DWORD of) {
    Result<unique_handle> mutex = CreateNamed(NamedObject::Lock, kLogLockName, texts::kNamesNoLogLock);
    if (!mutex && mutex.failure().givenUp) {
        Failure notOurs = mutex.failure();
        notOurs.what += texts::kNamesLogLockNotOurs;
        return notOurs;
    }
    if (!mutex) return mutex.failure();
    const DWORD waited = end.Wait(mutex->get(), kLogLockWaitMs, parts, of);
    if (waited == WAIT_TIMEOUT) return Failure{texts::kNamesLogLockBusy};
    if (waited == WAIT_FAILED) return Failure{texts::kNamesNoLogLock, "WaitForMultipleObjects", GetLastError()};
    return HeldMutex(std::move(*mutex));
}

}  // namespace wrapper
