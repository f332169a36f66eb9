#include "wrapper/run/ToolProcess.h"

#include "wrapper/run/Texts.h"
#include "wrapper/run/ToolOutcome.h"

namespace wrapper {

using namespace win;

ToolProcess::ToolProcess(unique_handle process, unique_handle outEnd, unique_handle errEnd)
    : process_(std::move(process)), outEnd_(std::move(outEnd)), errEnd_(std::move(errEnd)) {}

bool ToolProcess::HasEnded() const {
    return WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
}

void ToolProcess::End() {
    if (job_.handle) {
        if (!TerminateJobObject(job_.handle.get(), kEndedExitCode)) {
            Say({std::string(ended_ ? texts::kRunLeftRunning : texts::kRunNoEnd), "TerminateJobObject",
                 GetLastError()});
        }
    } else if (!ended_) {
        if (running_) Say({std::string(texts::kRunNoJob), "AssignProcessToJobObject", job_.error});
        // A tool that has just ended cannot be terminated (access denied): that is no failure.
        if (!TerminateProcess(process_.get(), kEndedExitCode)) {
            const DWORD error = GetLastError();
            if (!HasEnded()) Say({std::string(texts::kRunNoEnd), "TerminateProcess", error});
        }
    }
    // The end is asynchronous; the wrapper goes on either way.
    if (!ended_) WaitForSingleObject(process_.get(), kEndWaitMs);
}

}  // namespace wrapper
