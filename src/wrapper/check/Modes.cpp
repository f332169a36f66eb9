#include "wrapper/check/Modes.h"

#include <string>
#include <utility>

#include "wrapper/check/Settle.h"
#include "wrapper/check/Transcript.h"
#include "wrapper/output/Interrupt.h"
#include "wrapper/win/Api.h"

namespace wrapper {

namespace {

using namespace win;

// On a settled service, and with the all-access open the tool's start makes (a template may refuse it).
Check FirstCheck(const Budget& budget) {
    Settle(budget);
    Check check = CheckState(Judging::Settled);
    if (check.status != kFailed || !ToolCanRepair(check.facts.service)) return check;
    if (!check.facts.service.installed || AllAccessOpenError() != ERROR_ACCESS_DENIED) return check;
    check.facts.service.allAccessDenied = true;
    return Judge(check.facts, Judging::Settled);
}

// 1056, 1061, 1062: the service was busy or changed state under the tool.
bool IsBusyReport(std::string_view report) {
    for (const std::string_view code : {"1056", "1061", "1062"}) {
        if (report.starts_with("Error: EOSError: System Error.  Code: " + std::string(code) + ".\r\n")) return true;
    }
    return false;
}

// Decided before it is due: a rerun that would not start must not take the first run's place.
bool RerunIsDue(const ToolOutcome& first, const Budget& budget) {
    if (!first.complete || first.exitCode != 0 || !IsBusyReport(first.output) || Interruption()) return false;
    const std::optional<std::uint32_t> state = Settle(budget);
    return state && (*state == SERVICE_STOPPED || *state == SERVICE_RUNNING) && !Interruption() &&
           budget.Left(kRunDeadlineMs) >= kRestartNeedsMs;
}

}  // namespace

Outcome RunCheck(const std::function<void(std::string_view)>& out) {
    Transcript transcript(out);
    return transcript.Finish(transcript.SayCheck(CheckState(Judging::AsRead)).status, RunEvent::None);
}

Outcome RunIfNeeded(const std::function<void(std::string_view)>& out, const Budget& budget) {
    Transcript transcript(out);
    const Check first = transcript.SayCheck(FirstCheck(budget));
    if (first.status == kSucceeded) return transcript.Finish(kSucceeded, RunEvent::AlreadyRepaired);
    if (!ToolCanRepair(first.facts.service)) return transcript.Finish(kFailed, RunEvent::NotRepaired);
    // An interruption before the start starts no tool, and is said as one during its run is.
    if (const MaybeFailure interrupted = Interruption()) return transcript.Interrupted(*interrupted);

    ToolOutcome last = transcript.RunTool(budget);
    if (RerunIsDue(last, budget)) {
        ToolOutcome second = transcript.RunTool(budget);
        if (second.started) last = std::move(second);
    }
    if (!Interruption()) Settle(budget);
    const MaybeFailure interrupted = Interruption();
    const Check final = transcript.SayCheck(CheckState(Judging::Settled));
    if (interrupted) return transcript.Interrupted(*interrupted);
    // A run not brought to its end is no answer, whatever the machine looks like now.
    if (!last.complete || final.status == kNoReport) return transcript.ByReport(last);
    return transcript.Finish(final.status, EventAfterRun(final.status));
}

Outcome RunDefault(const std::function<void(std::string_view)>& out, const Budget& budget) {
    Transcript transcript(out);
    if (const MaybeFailure interrupted = Interruption()) return transcript.Interrupted(*interrupted);
    const ToolOutcome run = transcript.RunTool(budget);
    if (const MaybeFailure interrupted = Interruption()) return transcript.Interrupted(*interrupted);
    return transcript.ByReport(run);
}

Outcome NoAnswer(const std::string& reason) {
    return {kNoReport, RunEvent::NoAnswer, RecordText({{reason, false}})};
}

}  // namespace wrapper
