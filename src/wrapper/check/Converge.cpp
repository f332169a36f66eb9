#include "wrapper/check/Converge.h"

#include <string>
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

using namespace win;

constexpr std::string_view kLineEnd = "\r\n";

// Everything the run says on standard output, kept for the record in its parts as it is said: the
// wrapper's check lines whole, the tool's output as far as the record has room.
class Transcript {
public:
    explicit Transcript(const std::function<void(std::string_view)>& out) : out_(out) {}

    void SayLine(const std::string& line) {
        // Whatever the tool left unfinished is ended first, so that the check line stays a line of its own.
        if (!tail_.empty() && tail_ != kLineEnd) Say(kLineEnd);
        Say(line);
        Say(kLineEnd);
        parts_.push_back({line, false});
    }

    ToolOutcome RunTool(const Budget& budget) {
        ToolOutcome outcome = RunToolWithin(budget, [this](std::string_view bytes) { Say(bytes); });
        for (const Failure& failure : outcome.said) SayNoAnswer(failure);
        parts_.push_back({AnsiToUtf8(outcome.output), true});
        return outcome;
    }

    // The outcome with this status; with status 2 the reason comes first.
    Outcome Finish(int status, RunEvent event, const std::string& reason = {}) {
        if (status == kNoReport && !reason.empty()) parts_.insert(parts_.begin(), {reason + ", its output:", false});
        return {status, event, RecordText(parts_)};
    }

private:
    void Say(std::string_view bytes) {
        out_(bytes);
        tail_ += bytes.substr(bytes.size() > 2 ? bytes.size() - 2 : 0);
        if (tail_.size() > 2) tail_.erase(0, tail_.size() - 2);
    }

    const std::function<void(std::string_view)>& out_;
    std::vector<RecordPart> parts_;
    std::string tail_;  // the last two bytes said
};

// A check, and the read that failed it said on standard error, before its line.
Check CheckAndSay(Judging judging) {
    Check check = CheckState(judging);
    if (check.failure) Say(*check.failure);
    return check;
}

// The first check of /ifneeded: on a settled service, and with the open the tool would make, when the
// tool is to run.
Check FirstCheck(const Budget& budget) {
    Settle(budget);
    Check check = CheckAndSay(Judging::Settled);
    if (check.verdict != Verdict::NotRepaired || !ToolCanRepair(check.facts.service)) return check;
    if (!check.facts.service.installed || AllAccessOpenError() != ERROR_ACCESS_DENIED) return check;
    check.facts.service.allAccessDenied = true;
    return Judge(check.facts, Judging::Settled);
}

// A rerun meets a service that has settled where the tool can act on it; else it would be busy again.
bool SettledForRerun(const Budget& budget) {
    const std::optional<std::uint32_t> state = Settle(budget);
    // An interruption during the wait starts no further run.
    return state && (*state == SERVICE_STOPPED || *state == SERVICE_RUNNING) && !Interruption();
}

}  // namespace

bool IsBusyReport(std::string_view report) {
    for (const std::string_view code : {"1056", "1061", "1062"}) {
        const std::string line = "Error: EOSError: System Error.  Code: " + std::string(code) + ".\r\n";
        if (report.starts_with(line)) return true;
    }
    return false;
}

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
    // A first check that cannot tell gives the tool its run: it reports what it meets.
    if (first.verdict == Verdict::NotRepaired && !ToolCanRepair(first.facts.service)) {
        return transcript.Finish(kFailed, RunEvent::NotRepaired);
    }

    // An interruption keeps the tool from starting, or from starting again, and ends the run without the
    // wait for the service: only its check follows.
    if (const MaybeFailure interrupted = Interruption()) {
        Say(*interrupted);
        return transcript.Finish(kNoReport, RunEvent::NoAnswer, NoReportReason(*interrupted));
    }
    ToolOutcome last = transcript.RunTool(budget);
    for (int run = 2; run <= kMaxToolRuns; ++run) {
        if (!last.complete || last.exitCode != 0 || !IsBusyReport(last.output) || Interruption() ||
            !SettledForRerun(budget))
            break;
        last = transcript.RunTool(budget);
    }

    if (!Interruption()) Settle(budget);
    // Also an interruption during that wait.
    const MaybeFailure interrupted = Interruption();
    const Check final = CheckAndSay(Judging::Settled);
    transcript.SayLine(final.line);
    if (interrupted) {
        Say(*interrupted);
        return transcript.Finish(kNoReport, RunEvent::NoAnswer, NoReportReason(*interrupted));
    }
    // A run the wrapper could not bring to its end is no answer, whatever the machine looks like now.
    if (!last.complete) return transcript.Finish(kNoReport, RunEvent::NoAnswer, last.reason);
    const int status =
        final.verdict == Verdict::CannotCheck ? StatusOf(last.output, last.exitCode) : CheckStatus(final.verdict);
    return transcript.Finish(status, EventAfterRun(status),
                             status == kNoReport ? EndedWithoutReport(last.output, last.exitCode) : "");
}

}  // namespace wrapper
