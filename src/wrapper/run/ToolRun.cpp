#include "wrapper/run/ToolRun.h"

#include "wrapper/output/Interrupt.h"
#include "wrapper/run/OutputPump.h"
#include "wrapper/run/Texts.h"
#include "wrapper/run/ToolProcess.h"

namespace wrapper {

static_assert(kRunDeadlineMs == 300'000 && kRunBudgetMs == 480'000, "the texts say the deadline and the budget");

namespace {

using namespace win;

enum class Ending { Ended, Late, Unknown, Left };  // Unknown: the start or the wait failed; Left: at the close

// Reads the output as it comes, waiting on the tool and the console's close: after bytes not at all, on an open
// empty pipe kPipePollMs, else (also after a failed read) until the deadline. `failure`: the first that failed.
Ending Await(HANDLE tool, OutputPump& pump, ULONGLONG deadline, MaybeFailure& failure) {
    const HANDLE handles[] = {tool, ConsoleClosedEvent()};
    for (;;) {
        const Result<OutputPump::Step> read = failure ? OutputPump::Step::Closed : pump.Read();
        if (!read) {
            failure = read.failure();
            pump.Close();
        }
        const OutputPump::Step step = read ? *read : OutputPump::Step::Closed;
        const ULONGLONG now = GetTickCount64();
        DWORD wait = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        if (step == OutputPump::Step::Read) wait = 0;
        if (step == OutputPump::Step::Empty && wait > kPipePollMs) wait = kPipePollMs;
        const DWORD waited = WaitForMultipleObjects(handles[1] != nullptr ? 2 : 1, handles, 0, wait);
        if (waited == WAIT_OBJECT_0) return Ending::Ended;
        if (waited == WAIT_OBJECT_0 + 1) return Ending::Left;
        if (waited != WAIT_TIMEOUT) {
            if (!failure) failure = Failure{texts::kRunNoWait, "WaitForMultipleObjects", GetLastError()};
            return Ending::Unknown;
        }
        if (GetTickCount64() >= deadline) return Ending::Late;
    }
}

ToolOutcome NotRun(const Failure& failure) {
    return {.reason = NoReportReason(failure), .said = {failure}};
}

}  // namespace

ToolOutcome RunTool(const std::function<void(std::string_view)>& handOn, const ToolLimit& limit) {
    const ULONGLONG deadline = GetTickCount64() + limit.ms;
    unique_handle outEnd;
    unique_handle errEnd;
    Result<ToolProcess> tool = ToolProcess::Start(outEnd, errEnd);
    if (!tool) return NotRun(tool.failure());
    OutputPump pump(std::move(outEnd), std::move(errEnd), handOn);
    MaybeFailure failure = tool->StartFailure();
    const Ending ending = failure ? Ending::Unknown : Await(tool->Process(), pump, deadline, failure);
    if (failure) tool->Say(*failure);
    if (ending == Ending::Late) tool->Say(limit.late);
    // Ended now, a tool left at the console's close would leave the service stopped.
    if (ending != Ending::Left) tool->End(ending == Ending::Ended);
    ToolOutcome outcome{.said = tool->TakeSaid(), .started = tool->Resumed()};
    if (ending == Ending::Left) failure = Interruption();
    if (!failure && ending == Ending::Ended) {
        // Its job is ended: what the pipes still hold, and its exit status.
        const Result<OutputPump::Step> rest = pump.Read(true);
        if (!rest) failure = rest.failure();
        if (!failure && !GetExitCodeProcess(tool->Process(), &outcome.exitCode)) {
            failure = Failure{texts::kRunNoExitStatus, "GetExitCodeProcess", GetLastError()};
        }
        if (failure) outcome.said.push_back(*failure);
        outcome.complete = !failure;
    }
    if (failure || ending == Ending::Late) outcome.reason = NoReportReason(failure ? *failure : limit.late);
    outcome.output = pump.TakeKept();
    return outcome;
}

Failure TooLittleLeft(std::uint32_t leftMs) {
    return Failure{.what = std::string(texts::kRunTooLittleLeft) + " (" + std::to_string(leftMs / 1000) + " s left, " +
                           std::to_string(kRestartNeedsMs / 1000) + " s needed)",
                   .givenUp = true};
}

ToolOutcome RunToolWithin(const Budget& budget, const std::function<void(std::string_view)>& handOn) {
    // Taken before the start, so that a slow start counts against the tool's time.
    const std::uint32_t left = budget.Left(kRunDeadlineMs);
    if (left < kRestartNeedsMs) return NotRun(TooLittleLeft(left));
    const Failure late = left < kRunDeadlineMs ? RanOut(texts::kRunStep)
                                               : Failure{.what = std::string(texts::kRunLate), .givenUp = true};
    return RunTool(handOn, {left, late});
}

}  // namespace wrapper
