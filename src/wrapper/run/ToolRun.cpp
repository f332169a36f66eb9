#include "wrapper/run/ToolRun.h"

#include "wrapper/base/StdErr.h"
#include "wrapper/output/Interrupt.h"
#include "wrapper/run/OutputPump.h"
#include "wrapper/run/Texts.h"
#include "wrapper/run/ToolProcess.h"
#include "wrapper/win/Api.h"

namespace wrapper {

namespace {

using namespace win;

// The tool has ended by itself and its job is ended: what the pipe still holds is read, and its exit status.
void Finish(const ToolProcess& tool, OutputPump& pump, ToolOutcome& outcome) {
    MaybeFailure failed = pump.ReadWhatTheyHold();
    DWORD exitCode = 0;
    if (!failed && !GetExitCodeProcess(tool.Process(), &exitCode)) {
        failed = Failure{std::string(texts::kRunNoExitStatus), "GetExitCodeProcess", GetLastError()};
    }
    if (failed) {
        outcome.said.push_back(*failed);
        outcome.reason = NoReportReason(*failed);
        return;
    }
    outcome.exitCode = exitCode;
    outcome.complete = true;
}

}  // namespace

ToolOutcome NotRun(const Failure& failure) {
    ToolOutcome outcome;
    outcome.said.push_back(failure);
    outcome.reason = NoReportReason(failure);
    return outcome;
}

ToolOutcome RunTool(const std::function<void(std::string_view)>& handOn, const ToolLimit& limit) {
    const ULONGLONG deadline = GetTickCount64() + limit.ms;
    Result<ToolProcess> tool = ToolProcess::Start();
    if (!tool) return NotRun(tool.failure());
    const std::function<void(std::string_view)> toStdErr = PassOnToStdErr;
    OutputPump pump(tool->OutEnd(), tool->ErrEnd(), handOn, toStdErr);
    const ToolProcess::Awaited awaited = tool->Pump(pump, deadline);
    if (awaited.ending == ToolProcess::Ending::Late) tool->Say(limit.late);
    // A tool left at a console's close ends its run alone: ended now, it would leave the service stopped.
    if (awaited.ending != ToolProcess::Ending::Left) tool->End();
    ToolOutcome outcome;
    outcome.started = true;
    outcome.said = tool->TakeSaid();
    if (awaited.ending == ToolProcess::Ending::Left) {
        if (const MaybeFailure closed = Interruption()) outcome.reason = NoReportReason(*closed);
    } else if (awaited.failure) {
        outcome.reason = NoReportReason(*awaited.failure);
    } else if (awaited.ending == ToolProcess::Ending::Late) {
        outcome.reason = NoReportReason(limit.late);
    } else {
        Finish(*tool, pump, outcome);
    }
    outcome.output = pump.TakeKept();
    return outcome;
}

}  // namespace wrapper
