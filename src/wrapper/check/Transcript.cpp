/*
 * Passes text on to the caller's output function as it comes and keeps it in parts, from which
 * Finish builds the outcome's record. The output function is held by reference, so it must outlive
 * the Transcript. Finish puts the reason into the kept parts, so it is meant to be called once,
 * last.
 */
#include "wrapper/check/Transcript.h"

#include <algorithm>

#include "wrapper/base/Encoding.h"
#include "wrapper/base/Status.h"
#include "wrapper/base/StdErr.h"
#include "wrapper/run/ToolRun.h"

namespace wrapper {

Check Transcript::SayCheck(Check check) {
    if (check.failure) wrapper::Say(*check.failure);
    // A line the tool left open is ended, so that the check line stays a line of its own.
    if (!tail_.empty() && tail_ != "\r\n") Say("\r\n");
    Say(check.line + "\r\n");
    // Kept without the line end that Say was given.
    parts_.push_back({check.line, false});
    return check;
}

ToolOutcome Transcript::RunTool(const Budget& budget) {
    ToolOutcome outcome = RunToolWithin(budget, [this](std::string_view bytes) { Say(bytes); });
    for (const Failure& failure : outcome.said) SayNoAnswer(failure);
    parts_.push_back({AnsiToUtf8(outcome.output), true});
    return outcome;
}

Outcome Transcript::Finish(int status, RunEvent event, const std::string& reason) {
    if (!reason.empty()) {
        // Output of nothing but line breaks counts as none, so the reason then stands without ",
        // its output:".
        const bool said = std::any_of(parts_.begin(), parts_.end(), [](const RecordPart& part) {
            return part.text.find_first_not_of("\r\n") != std::string::npos;
        });
        parts_.insert(parts_.begin(), {said ? reason + ", its output:" : reason, false});
    }
    return {status, event, RecordText(parts_)};
}

Outcome Transcript::Interrupted(const Failure& interrupted) {
    wrapper::Say(interrupted);
    return Finish(kNoReport, RunEvent::NoAnswer, NoReportReason(interrupted));
}

Outcome Transcript::ByReport(const ToolOutcome& run) {
    if (!run.complete) return Finish(kNoReport, RunEvent::NoAnswer, run.reason);
    const int status = StatusOf(run.output, run.exitCode);
    return Finish(status, EventAfterRun(status),
                  status == kNoReport ? EndedWithoutReport(run.output, run.exitCode) : "");
}

// Keeping two bytes across calls recognizes a line end split between reads: "a\r" and then "\n"
// leave "\r\n".
void Transcript::Say(std::string_view bytes) {
    out_(bytes);
    tail_.append(bytes);
    if (tail_.size() > 2) tail_.erase(0, tail_.size() - 2);
}

}  // namespace wrapper
