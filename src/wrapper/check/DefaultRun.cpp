#include "wrapper/check/DefaultRun.h"

#include "wrapper/base/Encoding.h"
#include "wrapper/base/Status.h"
#include "wrapper/base/StdErr.h"
#include "wrapper/output/Interrupt.h"
#include "wrapper/report/Record.h"
#include "wrapper/run/ToolBudget.h"

namespace wrapper {

Outcome RunDefault(const std::function<void(std::string_view)>& handOn, const Budget& budget) {
    // An interruption before the start keeps the tool from starting, and is said as one during its run is.
    MaybeFailure interrupted = Interruption();
    const ToolOutcome run = interrupted ? ToolOutcome{} : RunToolWithin(budget, handOn);
    for (const Failure& failure : run.said) SayNoAnswer(failure);
    if (!interrupted) interrupted = Interruption();
    if (interrupted) Say(*interrupted);
    const int status = run.complete && !interrupted ? StatusOf(run.output, run.exitCode) : kNoReport;
    RecordPart output{AnsiToUtf8(run.output), true};
    if (status != kNoReport) return {status, EventAfterRun(status), RecordText({output})};
    std::string reason = interrupted    ? NoReportReason(*interrupted)
                         : run.complete ? EndedWithoutReport(run.output, run.exitCode)
                                        : run.reason;
    // What the tool wrote follows, also when the run could not be brought to its end.
    if (output.text.find_first_not_of("\r\n") != std::string::npos) reason += ", its output:";
    return {status, RunEvent::NoAnswer, RecordText({{reason, false}, output})};
}

Outcome NoAnswer(const std::string& reason) {
    return {kNoReport, RunEvent::NoAnswer, RecordText({{reason, false}})};
}

}  // namespace wrapper
