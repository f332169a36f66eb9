#include "wrapper/names/LogLock.h"

#include <string>

#include "wrapper/names/LockSecurity.h"
#include "wrapper/names/NameOwner.h"
#include "wrapper/names/Texts.h"

namespace wrapper {

using namespace win;

namespace {

static_assert(kLogLockWaitMs == 5'000, "texts::kNamesLogLockBusy gives the wait");

Failure Unavailable(std::string_view call, DWORD error) {
    return {std::string(texts::kNamesNoLogLock), call, error};
}

}  // namespace

LogLock::LogLock() {
    Result<unique_local> security = NameSecurity(kLockSddl, texts::kNamesNoLogLock);
    if (!security) {
        notHeld_ = security.failure();
        return;
    }
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), security->get(), 0};
    mutex_.reset(CreateMutexExW(&attributes, kLogLockName, 0, kLockRights));
    if (!mutex_) {
        notHeld_ = Unavailable("CreateMutexExW", GetLastError());
        return;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Another run's lock is waited for; another program's name is not, and the record is written without it.
        notHeld_ = NotTheWrappers(mutex_.get(), kLogLockName, texts::kNamesNoLogLock);
        if (notHeld_ && notHeld_->call.empty()) notHeld_->what += texts::kNamesLogLockNotOurs;
        if (notHeld_) return;
    }
    const DWORD waited = WaitForSingleObject(mutex_.get(), kLogLockWaitMs);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        hold_.reset(mutex_.get());
    } else if (waited == WAIT_TIMEOUT) {
        notHeld_ = Failure{std::string(texts::kNamesLogLockBusy)};
    } else {
        notHeld_ = Unavailable("WaitForSingleObject", GetLastError());
    }
}

}  // namespace wrapper
