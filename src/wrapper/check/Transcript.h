// What a run says on standard output, kept for the record in its parts (check lines whole, the tool's output
// as far as the record has room), and the outcome made of it.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "wrapper/base/Budget.h"
#include "wrapper/base/Encoding.h"
#include "wrapper/base/Outcome.h"
#include "wrapper/base/Status.h"
#include "wrapper/base/StdErr.h"
#include "wrapper/check/State.h"
#include "wrapper/report/Record.h"
#include "wrapper/run/ToolBudget.h"

namespace wrapper {

class Transcript {
public:
    explicit Transcript(const std::function<void(std::string_view)>& out) : out_(out) {}

    // The read that failed a check is said on standard error, before its line.
    Check SayCheck(Check check) {
        if (check.failure) wrapper::Say(*check.failure);
        // A line the tool left open is ended, so that the check line stays a line of its own.
        if (!tail_.empty() && tail_ != "\r\n") Say("\r\n");
        Say(check.line);
        Say("\r\n");
        parts_.push_back({check.line, false});
        return check;
    }

    ToolOutcome RunTool(const Budget& budget) {
        ToolOutcome outcome = RunToolWithin(budget, [this](std::string_view bytes) { Say(bytes); });
        for (const Failure& failure : outcome.said) SayNoAnswer(failure);
        parts_.push_back({AnsiToUtf8(outcome.output), true});
        return outcome;
    }

    // With status 2 the reason comes first, then what was said.
    Outcome Finish(int status, RunEvent event, const std::string& reason = {}) {
        if (status == kNoReport && !reason.empty()) {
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

}  // namespace wrapper
