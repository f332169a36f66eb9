#include "wrapper/Wrapper.h"

#include <functional>
#include <optional>
#include <string_view>

#include "wrapper/Arguments.h"
#include "wrapper/ShortOfMemory.h"
#include "wrapper/base/Budget.h"
#include "wrapper/base/Status.h"
#include "wrapper/base/StdErr.h"
#include "wrapper/check/Converge.h"
#include "wrapper/check/DefaultRun.h"
#include "wrapper/names/RunLock.h"
#include "wrapper/names/ToolMarker.h"
#include "wrapper/output/Interrupt.h"
#include "wrapper/output/Output.h"
#include "wrapper/report/EventLog.h"
#include "wrapper/report/LogFile.h"
#include "wrapper/win/Api.h"

namespace wrapper {

namespace {

using namespace win;

void Report(const Outcome& run) {
    if (const MaybeFailure failure = ReportRunEvent(run)) Say(*failure);
}

// The outcome in its places: the record, the event and the exit status, made without the heap.
int Finish(const Arguments& arguments, const Outcome& outcome) {
    // A std::terminate on another thread has the end already, and ends the process.
    if (!TakeTheEnd()) WaitForTheEnd();
    NoteEndBegun();
    // A run the wrapper could not complete is still recorded, so that a share collects every machine. A
    // record that went nowhere is said, and the event says it too; a log refused (a link would have sent
    // the record elsewhere) makes the run no answer.
    // Windows ends the process 5 s after its console's close, also one that comes while the record waits: then
    // the event goes first (it cannot know the record's fate), and the record gets what is left but a second
    // for the process's end.
    bool reported = false;
    EndClock end(kRecordMs, [&reported, &outcome] {
        reported = true;
        Report(outcome);
    });
    Outcome recorded = outcome;
    if (arguments.logPath) {
        const LogWrite write = AppendRecord(*arguments.logPath, outcome.status, outcome.text, end);
        if (write.failure) Say(*write.failure);
        recorded = AfterRecord(outcome, write);
    }
    NoteFinished(recorded.status);
    if (!reported) Report(recorded);
    return recorded.status;
}

// A run that ends before its tool: said on standard error, then recorded.
int Refuse(const Arguments& arguments, const Failure& failure) {
    SayNoAnswer(failure);
    return Finish(arguments, NoAnswer(NoReportReason(failure)));
}

// The run of a mode, to its record and event; its standard output and error go through `output`, and
// `interrupts` is taken once the tool may run.
int Run(const Arguments& arguments, Output& output, std::optional<InterruptWatch>& interrupts) {
    const std::function<void(std::string_view)> handOn = [&output](std::string_view bytes) { output.ToStdOut(bytes); };
    // /check only reads: it takes no lock, so it answers at once also while a repair runs.
    if (arguments.mode == Mode::Check) return Finish(arguments, RunCheck(handOn));

    const Budget budget;
    // Held until the record is written; released on every path.
    const Result<RunLock> lock = TakeRunLock(budget.Left(kRunBudgetMs));
    if (!lock) return Refuse(arguments, lock.failure());
    // The lock of a killed wrapper is free at once, while its tool may still be at work.
    if (const MaybeFailure earlierTool = WaitForEarlierTool(budget.Left(kRunBudgetMs))) {
        return Refuse(arguments, *earlierTool);
    }
    // From here on the tool may run: an interruption lets it end and is recorded. Before, nothing has started
    // and the signals end the wrapper at once, as ever.
    interrupts.emplace();
    const Outcome outcome = arguments.mode == Mode::IfNeeded ? RunIfNeeded(handOn, budget) : RunDefault(handOn, budget);
    return Finish(arguments, outcome);
}

}  // namespace

int FinishRun(const Arguments& arguments, const Outcome& outcome) {
    return Finish(arguments, outcome);
}

int RunWrapper(const std::vector<std::u16string>& arguments) {
    std::optional<InterruptWatch> interrupts;
    return RunWrapper(arguments, interrupts);
}

int RunWrapper(const std::vector<std::u16string>& arguments, std::optional<InterruptWatch>& interrupts) {
    NoteStarted();
    const std::optional<Arguments> parsed = ParseArguments(arguments);
    if (!parsed) {
        SayOnStdErr(kUsage);
        return kNoReport;
    }
    Output output;
    const int status = Run(*parsed, output, interrupts);
    // After the record and the event: what standard output has not taken by now waits only a short while.
    output.End();
    return status;
}

}  // namespace wrapper
