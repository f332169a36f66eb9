#include "fleet/RunLock.h"

#include "fleet/FleetRun.h"
#include "fleet/Messages.h"

namespace fleet {

using namespace win::process;

RunLock::RunLock() {
    // Default security: the mutex is used only for waiting and releasing.
    mutex_.reset(CreateMutexW(nullptr, 0, kRunLockName));
    if (!mutex_) {
        const DWORD error = GetLastError();
        SayWindowsFailure("cannot take the machine's run lock", "CreateMutexW", error);
        reason_ = NoReport("the machine's run lock could not be taken", error);
        return;
    }
    const DWORD waited = WaitForSingleObject(mutex_.get(), kRunDeadlineMs);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        hold_.reset(mutex_.get());
    } else if (waited == WAIT_TIMEOUT) {
        reason_ =
            "no report: another run on this machine did not end within " + std::to_string(kRunDeadlineMs / 1000) + " s";
        SayOnStdErr(reason_);
    } else {
        const DWORD error = GetLastError();
        SayWindowsFailure("cannot take the machine's run lock", "WaitForSingleObject", error);
        reason_ = NoReport("the machine's run lock could not be taken", error);
    }
}

}  // namespace fleet
