// Ctrl+C, Ctrl+Break and the console's close never reach the tool, which has no console: the run lets it end,
// starts nothing after it and records the interruption. A close leaves only seconds: the run's waits wake on it.
#pragma once

#include "wrapper/base/Failure.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

// Windows ends the process as the handler of a close returns, at the latest 5 s after it: held, the run records.
constexpr unsigned kOutputCloseHoldMs = 5'000;

// From its start to its end the signals are the run's; without its event they end the wrapper, as ever.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();

private:
    win::unique_handle closed_;  // manual reset: it stays set for every wait after the close
};

// The first signal taken, as the run's failure ("the run was interrupted (Ctrl+C)").
MaybeFailure Interruption();
// The console was closed, whichever signal came first.
bool ConsoleClosed();
// Set at the console's close, for the run's waits; null without a watch.
win::HANDLE ConsoleClosedEvent();

}  // namespace wrapper
