// The pump of the tool's run: its output read as it comes, within its deadline, while the wait is on its end.
#include "wrapper/output/Interrupt.h"
#include "wrapper/run/Texts.h"
#include "wrapper/run/ToolOutcome.h"
#include "wrapper/run/ToolProcess.h"

namespace wrapper {

using namespace win;

namespace {

DWORD Left(ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    return now < deadline ? static_cast<DWORD>(deadline - now) : 0;
}

DWORD AtMost(DWORD wait, ULONGLONG deadline) {
    const DWORD left = Left(deadline);
    return left < wait ? left : wait;
}

// How long to wait for the end after this step: no wait after bytes, one poll while a pipe is open and
// empty, and once nothing more can come a longer one, after which the console's close is looked for again.
DWORD WaitAfter(OutputPump::Step step, ULONGLONG deadline) {
    if (step == OutputPump::Step::Read) return 0;
    return AtMost(step == OutputPump::Step::Empty ? kPipePollMs : kSignalPollMs, deadline);
}

}  // namespace

ToolProcess::Awaited ToolProcess::Pump(OutputPump& pump, ULONGLONG deadline) {
    for (;;) {
        const Result<OutputPump::Step> step = pump.ReadOnce();
        if (!step) {
            Say(step.failure());
            return {AwaitWithoutOutput(deadline), step.failure()};
        }
        const DWORD waited = WaitForSingleObject(process_.get(), WaitAfter(*step, deadline));
        if (waited == WAIT_OBJECT_0) {
            ended_ = true;
            return {Ending::Ended, std::nullopt};
        }
        if (waited != WAIT_TIMEOUT) return WaitFailed();
        if (GetTickCount64() >= deadline) return {Ending::Late, std::nullopt};
        if (ConsoleClosed()) return {Ending::Left, std::nullopt};
    }
}

ToolProcess::Ending ToolProcess::AwaitWithoutOutput(ULONGLONG deadline) {
    outEnd_.reset();
    errEnd_.reset();
    for (;;) {
        const DWORD waited = WaitForSingleObject(process_.get(), AtMost(kSignalPollMs, deadline));
        ended_ = waited == WAIT_OBJECT_0;
        if (waited != WAIT_TIMEOUT) return ended_ ? Ending::Ended : Ending::Unknown;
        if (GetTickCount64() >= deadline) return Ending::Late;
        if (ConsoleClosed()) return Ending::Left;
    }
}

ToolProcess::Awaited ToolProcess::WaitFailed() {
    Failure failure{std::string(texts::kRunNoWait), "WaitForSingleObject", GetLastError()};
    Say(failure);
    return {Ending::Unknown, std::move(failure)};
}

}  // namespace wrapper
