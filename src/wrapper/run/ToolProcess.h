// The tool's process and its job, one owner from the start to the one end; it keeps what it has to say, in order.
#pragma once

#include <vector>

#include "wrapper/base/Failure.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

class ToolProcess {
public:
    // The read ends of its pipes go into `outEnd` and `errEnd`. A failure after the process is made is
    // StartFailure(): the tool is still to be ended.
    static Result<ToolProcess> Start(win::unique_handle& outEnd, win::unique_handle& errEnd);
    // Ends the job, without one the tool unless a wait `sawEnd`; then awaits it a while unless it did.
    void End(bool sawEnd);

    win::HANDLE Process() const { return process_.get(); }
    void Say(Failure failure) { said_.push_back(failure); }
    std::vector<Failure> TakeSaid() { return std::move(said_); }
    const MaybeFailure& StartFailure() const { return startFailure_; }
    bool Resumed() const { return running_; }

private:
    ToolProcess() = default;  // made only by Start
    MaybeFailure LetRun(win::HANDLE thread, win::unique_handle marker);

    win::unique_handle process_;
    // None where Windows before 8 (no nested jobs) runs this program in a job; `jobError_` says why.
    win::unique_handle job_;
    win::DWORD jobError_ = 0;
    bool killsOnClose_ = false;  // the tool dies with this program's handle, the job's only one
    bool running_ = false;       // resumed, and holding its marker
    std::vector<Failure> said_;
    MaybeFailure startFailure_;
};

}  // namespace wrapper
