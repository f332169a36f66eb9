// The tool's run as one owner: its process, this program's ends of its output pipes, and its job. It is
// started (ToolStart.cpp), pumped until its end or its deadline (ToolDeadline.cpp), and ended by one end
// (ToolProcess.cpp), whatever the ending: an end of its own, the deadline, a failed read, a failed wait or
// a start that failed after the process was made. What it has to say it keeps, in order, for its caller.
#pragma once

#include <cstdint>
#include <vector>

#include "wrapper/base/Failure.h"
#include "wrapper/run/OutputPump.h"
#include "wrapper/run/ToolJob.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

class ToolProcess {
public:
    enum class Ending {
        Ended,    // the tool ended by itself before its deadline
        Late,     // the deadline came first
        Unknown,  // its end could not be waited for
        Left,     // this program's console was closed: the tool is left to end its run alone
    };
    struct Awaited {
        Ending ending = Ending::Unknown;
        // The first read or wait that failed on the way: the run's reason.
        MaybeFailure failure;
    };

    // Starts the tool from this program's folder and lets it run, without a console: no signal of this
    // program's console reaches it. It inherits exactly its three standard handles: this program's standard
    // input, and a pipe each for its standard output and error; the marker is put into it once it is in its
    // kill-on-close job (without a job: once it runs). After a failure no tool is left at work.
    static Result<ToolProcess> Start();

    // Reads the output as it comes until the tool ends, the deadline (a GetTickCount64 time) comes or this
    // program's console is closed. A pipe cannot be waited on and the tool's process can, so the wait is on
    // the process: it ends the moment the tool does, whatever still holds the pipes. While a pipe is open and
    // empty, that wait lasts at most kPipePollMs before the pipes are looked at again; after bytes it is only
    // a look; once every write end is closed it lasts kSignalPollMs. After a failed read the pipes are
    // closed, so that a tool still writing gets an error rather than waiting on a full pipe, and the tool is
    // waited for until its deadline.
    Awaited Pump(OutputPump& pump, std::uint64_t deadline);

    // The one end (but for a tool Left): the job ended (what the tool left running, or at its deadline everything), or
    // without one the tool itself when it has not ended; then, unless its end was seen, the tool awaited for a while.
    void End();

    win::HANDLE OutEnd() const { return outEnd_.get(); }
    win::HANDLE ErrEnd() const { return errEnd_.get(); }
    win::HANDLE Process() const { return process_.get(); }
    void Say(Failure failure) { said_.push_back(std::move(failure)); }
    std::vector<Failure> TakeSaid() { return std::move(said_); }

private:
    ToolProcess(win::unique_handle process, win::unique_handle outEnd, win::unique_handle errEnd);
    MaybeFailure LetRun(win::HANDLE thread, win::unique_handle marker);
    Ending AwaitWithoutOutput(std::uint64_t deadline);
    Awaited WaitFailed();
    // Ended by itself, also when TerminateProcess failed because it just had.
    bool HasEnded() const;

    win::unique_handle process_;
    win::unique_handle outEnd_;
    win::unique_handle errEnd_;
    ToolJob job_;
    bool running_ = false;  // it was resumed and holds its marker
    bool ended_ = false;    // a wait saw its end
    std::vector<Failure> said_;
};

}  // namespace wrapper
