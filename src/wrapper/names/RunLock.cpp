#include "wrapper/names/RunLock.h"

#include <string>
#include <utility>

#include "wrapper/base/Budget.h"
#include "wrapper/names/NameOwner.h"
#include "wrapper/names/Texts.h"

namespace wrapper {

using namespace win;

Result<HeldMutex> TakeMutex(const char16_t* name, const MutexWait& wait, std::string_view failing, Failure (*late)()) {
    Result<unique_local> security = NameSecurity(kLockSddl, failing);
    if (!security) return security.failure();
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), security->get(), 0};
    // Only the rights it needs: asking for all of them would fail on a mutex that another account created.
    unique_handle mutex(CreateMutexExW(&attributes, name, 0, kLockRights));
    if (!mutex) return Failure{failing, "CreateMutexExW", GetLastError()};
    if (MaybeFailure notOurs = NotOursIfFound(mutex.get(), name, failing)) return *notOurs;
    const DWORD waited = wait.wait(mutex.get());
    if (waited == WAIT_TIMEOUT) return late();
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        return Failure{failing, wait.call, GetLastError()};
    }
    unique_mutex_hold hold(mutex.get());
    return HeldMutex{std::move(mutex), std::move(hold)};
}

Result<RunLock> TakeRunLock(std::uint32_t waitMs) {
    const MutexWait wait{[waitMs](HANDLE mutex) { return WaitForSingleObject(mutex, waitMs); }, "WaitForSingleObject"};
    return TakeMutex(kRunLockName, wait, texts::kNamesNoRunLock,
                     [] { return RanOut(texts::kNamesWaitingForAnotherRun); });
}

}  // namespace wrapper
