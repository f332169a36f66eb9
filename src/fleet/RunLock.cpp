#include "fleet/RunLock.h"

#include <cstdint>

#include "fleet/Budget.h"
#include "fleet/Messages.h"

namespace fleet {

using namespace win::process;

namespace {

// Whoever creates the mutex, every other account's run must be able to wait for it and release it; with the
// creator's default security only the creator and SYSTEM could. So SYSTEM (S-1-5-18), Administrators
// (S-1-5-32-544) and Authenticated Users (S-1-5-11) get exactly that, SYNCHRONIZE | MUTEX_MODIFY_STATE
// (0x00100001), and nobody more: a self-relative security descriptor with that DACL alone. Data, not
// code, and writable only because the attributes' pointer is: Windows only reads it.
alignas(4) std::uint8_t runLockSecurity[] = {
    1,  0, 0x04, 0x80,                                // revision 1; control SE_DACL_PRESENT | SE_SELF_RELATIVE
    0,  0, 0,    0,    0,    0, 0,    0, 0, 0, 0, 0,  // no owner, group or SACL: the creator's defaults
    20, 0, 0,    0,                                   // the DACL follows
    2,  0, 72,   0,    3,    0, 0,    0,              // ACL revision 2, 72 bytes, 3 ACEs
    0,  0, 20,   0,    0x01, 0, 0x10, 0, 1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0,                    // allow S-1-5-18
    0,  0, 24,   0,    0x01, 0, 0x10, 0, 1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 0x02, 0, 0,  // S-1-5-32-544
    0,  0, 20,   0,    0x01, 0, 0x10, 0, 1, 1, 0, 0, 0, 0, 0, 5, 11, 0, 0, 0,                    // S-1-5-11
};
SECURITY_ATTRIBUTES runLockAttributes = {sizeof(SECURITY_ATTRIBUTES), runLockSecurity, 0};

}  // namespace

RunLock::RunLock(std::uint32_t waitMs) {
    // Only the rights it needs: asking for all of them would fail on a mutex that another account created.
    mutex_.reset(CreateMutexExW(&runLockAttributes, kRunLockName, 0, SYNCHRONIZE | MUTEX_MODIFY_STATE));
    if (!mutex_) {
        const DWORD error = GetLastError();
        SayWindowsFailure("cannot take the machine's run lock", "CreateMutexExW", error);
        reason_ = NoReport("the machine's run lock could not be taken", error);
        return;
    }
    const DWORD waited = WaitForSingleObject(mutex_.get(), waitMs);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        hold_.reset(mutex_.get());
    } else if (waited == WAIT_TIMEOUT) {
        reason_ = RanOut("waiting for another run");
        SayOnStdErr(reason_);
    } else {
        const DWORD error = GetLastError();
        SayWindowsFailure("cannot take the machine's run lock", "WaitForSingleObject", error);
        reason_ = NoReport("the machine's run lock could not be taken", error);
    }
}

}  // namespace fleet
