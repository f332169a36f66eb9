#include "wrapper/check/Modes.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "wrapper/base/Encoding.h"
#include "wrapper/base/Status.h"
#include "wrapper/base/StdErr.h"
#include "wrapper/check/Settle.h"
#include "wrapper/check/State.h"
#include "wrapper/output/Interrupt.h"
#include "wrapper/report/Record.h"
#include "wrapper/run/ToolRun.h"
#include "wrapper/win/Api.h"

namespace wrapper {

namespace {

// What a mode says on standard output, kept for the record (the check lines whole), and the outcome made of it.
class Transcript {
public:
    explicit Transcript(const std::function<void(std::string_view)>& out) : out_(out) {}

    Check SayCheck(Check check) {
        if (check.failure) wrapper::Say(*check.failure);
        // A line the tool left open is ended, so that the check line stays a line of its own.
        if (!tail_.empty() && tail_ != "\r\n") Say("\r\n");
        Say(check.line + "\r\n");
        parts_.push_back({check.line, false});
        return check;
    }

    ToolOutcome RunTool(const Budget& budget) {
        ToolOutcome outcome = RunToolWithin(budget, [this](std::string_view bytes) { Say(bytes); });
        for (const Failure& failure : outcome.said) SayNoAnswer(failure);
        parts_.push_back({AnsiToUtf8(outcome.output), true});
        return outcome;
    }

    // With a reason (status 2), the reason comes first, then what was said.
    Outcome Finish(int status, RunEvent event, const std::string& reason = {}) {
        if (!reason.empty()) {
            const bool said = std::any_of(parts_.begin(), parts_.end(), [](const RecordPart& part) {
                return part.text.find_first_not_of("\r\n") != std::string::npos;
            });
            parts_.insert(parts_.begin(), {said ? reason + ", its output:" : reason, false});
        }
        return {status, event, RecordText(parts_)};
    }

    Outcome Interrupted(const Failure& interrupted) {
        wrapper::Say(interrupted);
        return Finish(kNoReport, RunEvent::NoAnswer, NoReportReason(interrupted));
    }

    // Judged by the tool's report and exit status; no answer from a run not brought to its end.
    Outcome ByReport(const ToolOutcome& run) {
        if (!run.complete) return Finish(kNoReport, RunEvent::NoAnswer, run.reason);
        const int status = StatusOf(run.output, run.exitCode);
        return Finish(status, EventAfterRun(status),
                      status == kNoReport ? EndedWithoutReport(run.output, run.exitCode) : "");
    }

private:
    void Say(std::string_view bytes) {
        out_(bytes);
        tail_.append(bytes);
        if (tail_.size() > 2) tail_.erase(0, tail_.size() - 2);
    }

    const std::function<void(std::string_view)>& out_;
    std::vector<RecordPart> parts_;
    std::string tail_;  // the last two bytes said
};

// On a settled service, and with the all-access open the tool's start makes (a template may refuse it).
Check FirstCheck(const Budget& budget) {
    Settle(budget);
    Check check = CheckState(Judging::Settled);
    if (check.status != kFailed || !ToolCanRepair(check.facts.service)) return check;
    if (!check.facts.service.installed || AllAccessOpenError() != win::ERROR_ACCESS_DENIED) return check;
    check.facts.service.allAccessDenied = true;
    return Judge(check.facts, Judging::Settled);
}

// 1056, 1061, 1062: the service was busy or changed state under the tool.
bool IsBusyReport(std::string_view report) {
    constexpr std::string_view kError = "Error: EOSError: System Error.  Code: ";
    const std::string_view code = report.starts_with(kError) ? report.substr(kError.size(), 7) : "";
    return code == "1056.\r\n" || code == "1061.\r\n" || code == "1062.\r\n";
}

// Decided before it is due: a rerun that would not start must not take the first run's place.
bool RerunIsDue(const ToolOutcome& first, const Budget& budget) {
    if (!first.complete || first.exitCode != 0 || !IsBusyReport(first.output) || Interruption()) return false;
    const std::optional<std::uint32_t> state = Settle(budget);
    return state && (*state == win::SERVICE_STOPPED || *state == win::SERVICE_RUNNING) && !Interruption() &&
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
