#include "wrapper/names/RunLock.h"

#include <utility>

#include "wrapper/base/Budget.h"
#include "wrapper/names/NameOwner.h"
#include "wrapper/names/Texts.h"

namespace wrapper {

using namespace win;

Result<HeldMutex> TakeMutex(const char16_t* name, const MutexWait& wait, std::string_view failing,
                            const Failure& late) {
    Result<unique_handle> mutex = CreateNamed(NamedObject::Lock, name, failing);
    if (!mutex) return mutex.failure();
    const DWORD waited = wait.wait(mutex->get());
    if (waited == WAIT_TIMEOUT) return late;
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        return Failure{failing, wait.call, GetLastError()};
    }
    unique_mutex_hold hold(mutex->get());
    return HeldMutex{std::move(*mutex), std::move(hold)};
}

Result<RunLock> TakeRunLock(std::uint32_t waitMs) {
    const MutexWait wait{[waitMs](HANDLE mutex) { return WaitForSingleObject(mutex, waitMs); }, "WaitForSingleObject"};
    return TakeMutex(kRunLockName, wait, texts::kNamesNoRunLock, RanOut(texts::kNamesWaitingForAnotherRun));
}

}  // namespace wrapper
