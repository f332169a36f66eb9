/*
 * Creates or opens the run mutex and returns it held, or a failure if the wait runs out.
 */
#include "wrapper/names/RunLock.h"

#include <utility>

#include "wrapper/base/Budget.h"
#include "wrapper/names/NameOwner.h"
#include "wrapper/names/Texts.h"

namespace wrapper {

using namespace win;

Result<RunLock> TakeRunLock(std::uint32_t waitMs) {
    Result<unique_handle> mutex = CreateNamed(NamedObject::Lock, kRunLockName, texts::kNamesNoRunLock);
    if (!mutex) return mutex.failure();
    const DWORD waited = WaitForSingleObject(mutex->get(), waitMs);
    if (waited == WAIT_TIMEOUT) return RanOut(texts::kNamesWaitingForAnotherRun);
    if (waited == WAIT_FAILED) return Failure{texts::kNamesNoRunLock, "WaitForSingleObject", GetLastError()};
    // WAIT_ABANDONED comes here too: the mutex is then owned just the same, though its last holder
    // ended without releasing it.
    return RunLock(std::move(*mutex));
}

}  // namespace wrapper
