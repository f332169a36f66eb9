#include "wrapper/check/Converge.h"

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
#include "wrapper/run/ToolBudget.h"
#include "wrapper/win/Api.h"

namespace wrapper {

namespace {

using namespace win;

// What the run says on standard output, kept for the record in its parts: check lines whole, the tool's
// output as far as the record has room.
class Transcript {
public:
    explicit Transcript(const std::function<void(std::string_view)>& out) : out_(out) {}

    void SayLine(const std::string& line) {
        // A line the tool left open is ended, so that the check line stays a line of its own.
        if (!tail_.empty() && tail_ != "\r\n") Say("\r\n");
        Say(line);
        Say("\r\n");
        parts_.push_back({line, false});
    }

    ToolOutcome RunTool(const Budget& budget) {
        ToolOutcome outcome = RunToolWithin(budget, [this](std::string_view bytes) { Say(bytes); });
        for (const Failure& failure : outcome.said) SayNoAnswer(failure);
        parts_.push_back({AnsiToUtf8(outcome.output), true});
        return outcome;
    }

    Outcome Finish(int status, RunEvent event, const std::string& reason = {}) {
        if (status == kNoReport && !reason.empty()) parts_.insert(parts_.begin(), {reason + ", its output:", false});
        return {status, event, RecordText(parts_)};
    }

    Outcome Interrupted(const Failure& interrupted) {
        wrapper::Say(interrupted);
        return Finish(kNoReport, RunEvent::NoAnswer, NoReportReason(interrupted));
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

Check CheckAndSay(Judging judging) {
    Check check = CheckState(judging);
    if (check.failure) Say(*check.failure);
    return check;
}

// On a settled service, and with the all-access open the tool's start makes (a template may refuse it).
Check FirstCheck(const Budget& budget) {
    Settle(budget);
    Check check = CheckAndSay(Judging::Settled);
    if (check.verdict != Verdict::NotRepaired || !ToolCanRepair(check.facts.service)) return check;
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

// A rerun only on a service settled where the tool can act, and only with time left for the tool's worst
// case: one that would not start must not take the first run's place.
bool RerunIsDue(const ToolOutcome& first, const Budget& budget) {
    if (!first.complete || first.exitCode != 0 || !IsBusyReport(first.output) || Interruption()) return false;
    const std::optional<std::uint32_t> state = Settle(budget);
    return state && (*state == SERVICE_STOPPED || *state == SERVICE_RUNNING) && !Interruption() &&
           budget.Left(kRunDeadlineMs) >= kRestartNeedsMs;
}

}  // namespace

Outcome RunCheck(const std::function<void(std::string_view)>& out) {
    Transcript transcript(out);
    const Check check = CheckAndSay(Judging::AsRead);
    transcript.SayLine(check.line);
    return transcript.Finish(CheckStatus(check.verdict), RunEvent::None);
}

Outcome RunIfNeeded(const std::function<void(std::string_view)>& out, const Budget& budget) {
    Transcript transcript(out);
    const Check first = FirstCheck(budget);
    transcript.SayLine(first.line);
    if (first.verdict == Verdict::Repaired) return transcript.Finish(kSucceeded, RunEvent::AlreadyRepaired);
    if (first.verdict == Verdict::NotRepaired && !ToolCanRepair(first.facts.service)) {
        return transcript.Finish(kFailed, RunEvent::NotRepaired);
    }
    // An interruption starts no tool and skips the service's wait: only the check follows.
    if (const MaybeFailure interrupted = Interruption()) return transcript.Interrupted(*interrupted);

    ToolOutcome last = transcript.RunTool(budget);
    if (RerunIsDue(last, budget)) {
        ToolOutcome second = transcript.RunTool(budget);
        if (second.started) last = std::move(second);
    }
    if (!Interruption()) Settle(budget);
    const MaybeFailure interrupted = Interruption();
    const Check final = CheckAndSay(Judging::Settled);
    transcript.SayLine(final.line);
    if (interrupted) return transcript.Interrupted(*interrupted);
    // A run not brought to its end is no answer, whatever the machine looks like now.
    if (!last.complete) return transcript.Finish(kNoReport, RunEvent::NoAnswer, last.reason);
    const int status =
        final.verdict == Verdict::CannotCheck ? StatusOf(last.output, last.exitCode) : CheckStatus(final.verdict);
    return transcript.Finish(status, EventAfterRun(status),
                             status == kNoReport ? EndedWithoutReport(last.output, last.exitCode) : "");
}

}  // namespace wrapper
