#include "wrapper/Wrapper.h"

#include <cxxabi.h>

#include <atomic>
#include <functional>
#include <new>
#include <optional>
#include <string_view>
#include <typeinfo>

#include "wrapper/Arguments.h"
#include "wrapper/base/Budget.h"
#include "wrapper/base/Status.h"
#include "wrapper/base/StdErr.h"
#include "wrapper/base/Texts.h"
#include "wrapper/check/Modes.h"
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

// The run under way, for an end that std::terminate reaches: its arguments (taken by the first such end), its
// status once its record is written (-1 before), the thread that runs its end (0 before), and whether that end
// has begun (a failure inside it starts no second one).
std::atomic<const Arguments*> runArguments{nullptr};
std::atomic<int> finishedStatus{-1};
std::atomic<DWORD> endingThread;
std::atomic<bool> endBegun{false};

// The run's end is for the first thread that reaches it, and that thread again. Another one (std::terminate on
// the log's thread while the end waits for it) would write a second record: it sleeps until that end ends the
// process.
void TakeTheEndOrWait() {
    const DWORD self = GetCurrentThreadId();
    DWORD ending = 0;
    if (endingThread.compare_exchange_strong(ending, self) || ending == self) return;
    for (;;) Sleep(INFINITE);
}

void Report(const Outcome& run) {
    if (const MaybeFailure failure = ReportRunEvent(run)) Say(*failure);
}

// The outcome in its places: the record, the event and the exit status, made without the heap.
int Finish(const Arguments& arguments, const Outcome& outcome) {
    TakeTheEndOrWait();
    endBegun = true;
    // Windows ends the process 5 s after its console's close, also one that comes while the record waits: then
    // the event goes at once (it cannot know the record's fate).
    bool reported = false;
    EndClock end(kRecordMs, [&reported, &outcome] {
        reported = true;
        Report(outcome);
    });
    const LogWrite write =
        arguments.logPath ? AppendRecord(*arguments.logPath, outcome.status, outcome.text, end) : LogWrite{};
    if (write.failure) Say(*write.failure);
    const Outcome recorded = AfterRecord(outcome, write);
    finishedStatus = recorded.status;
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

// The end of a run that ran out of memory: the line, then the record and the event, unless the run's own
// are written or under way.
int EndShortOfMemory(const Arguments& arguments) noexcept {
    SayOnStdErr(texts::kBaseOutOfMemory);
    if (const int status = finishedStatus; status >= 0) return status;
    // The end itself ran out: its record may be under way on the log's thread, so none is begun beside it.
    if (endBegun) return kNoReport;
    Outcome outcome{kNoReport, arguments.mode == Mode::Check ? RunEvent::None : RunEvent::NoAnswer, "no report: "};
    outcome.text += texts::kBaseOutOfMemory;
    return Finish(arguments, outcome);
}

}  // namespace

int RunWrapper(const std::vector<std::u16string>& arguments) {
    finishedStatus = -1;
    endingThread = 0;
    endBegun = false;
    WriteStdErrDirectly(false);
    const std::optional<Arguments> parsed = ParseArguments(arguments);
    if (!parsed) {
        SayOnStdErr(kUsage);
        return kNoReport;
    }
    // Kept past the output's end and the end short of memory: a signal after the record would else end the
    // process with another status.
    std::optional<InterruptWatch> interrupts;
    std::optional<int> status;
    runArguments = &*parsed;
    try {
        Output output;
        const int ran = Run(*parsed, output, interrupts);
        // After the record and the event: what standard output has not taken by now waits only a short while.
        output.End();
        status = ran;
    } catch (const std::bad_alloc&) {
        // Out of the catch before the end: the failure's own object is released first.
    }
    runArguments = nullptr;
    return status ? *status : EndShortOfMemory(*parsed);
}

int EndOnTerminate() {
    // Another thread's end under way keeps the sink.
    TakeTheEndOrWait();
    WriteStdErrDirectly(true);
    // The type query, not std::current_exception: that would link the exception_ptr machinery.
    const std::type_info* failure = abi::__cxa_current_exception_type();
    if (failure != nullptr && *failure == typeid(std::bad_alloc)) {
        if (const Arguments* arguments = runArguments.exchange(nullptr)) return EndShortOfMemory(*arguments);
    }
    SayOnStdErr(texts::kBaseInternalFailure);
    return kNoReport;
}

}  // namespace wrapper
