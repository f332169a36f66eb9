#include "wrapper/names/RunLock.h"

#include "wrapper/base/Budget.h"
#include "wrapper/names/LockSecurity.h"
#include "wrapper/names/NameOwner.h"
#include "wrapper/names/Texts.h"

namespace wrapper {

using namespace win;

Result<RunLock> TakeRunLock(std::uint32_t waitMs) {
    Result<unique_local> security = NameSecurity(kLockSddl, texts::kNamesNoRunLock);
    if (!security) return security.failure();
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), security->get(), 0};
    // Only the rights it needs: asking for all of them would fail on a mutex that another account created.
    unique_handle mutex(CreateMutexExW(&attributes, kRunLockName, 0, kLockRights));
    if (!mutex) return Failure{std::string(texts::kNamesNoRunLock), "CreateMutexExW", GetLastError()};
    // A name that was there before is another run's, or another program's: only the owner tells them apart.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (MaybeFailure notOurs = NotTheWrappers(mutex.get(), kRunLockName, texts::kNamesNoRunLock)) return *notOurs;
    }
    const DWORD waited = WaitForSingleObject(mutex.get(), waitMs);
    if (waited == WAIT_TIMEOUT) return RanOut(texts::kNamesWaitingForAnotherRun);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        return Failure{std::string(texts::kNamesNoRunLock), "WaitForSingleObject", GetLastError()};
    }
    unique_mutex_hold hold(mutex.get());
    return RunLock(std::move(mutex), std::move(hold));
}

}  // namespace wrapper
