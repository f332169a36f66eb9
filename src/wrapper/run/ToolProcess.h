// The tool's process, one owner from its start to its one end: the process, its job, and this program's ends
// of its output pipes. What it has to say it keeps, in order, for its caller.
#pragma once

#include <vector>

#include "wrapper/base/Failure.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

class ToolProcess {
public:
    // The tool beside this program, without a console, in a process group of its own, inheriting only this
    // program's standard input and a pipe each for its standard output and error. It is suspended until it
    // holds the marker in a kill-on-close job. After a failure no tool is left at work.
    static Result<ToolProcess> Start();
    // Ends the job, without one the tool unless its end was seen; then awaits it a while unless it was.
    void End();

    win::HANDLE Process() const { return process_.get(); }
    win::HANDLE OutEnd() const { return outEnd_.get(); }
    win::HANDLE ErrEnd() const { return errEnd_.get(); }
    // After a failed read: a tool still writing gets an error rather than a full pipe.
    void ClosePipes() {
        outEnd_.reset();
        errEnd_.reset();
    }
    void SawEnd() { ended_ = true; }
    void Say(Failure failure) { said_.push_back(std::move(failure)); }
    std::vector<Failure> TakeSaid() { return std::move(said_); }

private:
    MaybeFailure LetRun(win::HANDLE thread, win::unique_handle marker);

    win::unique_handle process_;
    win::unique_handle outEnd_;
    win::unique_handle errEnd_;
    // None where Windows before 8 (no nested jobs) runs this program in a job; `jobError_` says why.
    win::unique_handle job_;
    win::DWORD jobError_ = 0;
    bool killsOnClose_ = false;  // the tool dies with this program's handle, the job's only one
    bool running_ = false;       // resumed, and holding its marker
    bool ended_ = false;         // a wait saw its end
    std::vector<Failure> said_;
};

}  // namespace wrapper
