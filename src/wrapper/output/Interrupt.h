// Ctrl+C, Ctrl+Break and the close of the wrapper's console do not end the wrapper at once, and never reach the
// tool, which runs without a console: the run goes on to the end of the tool's run, starts nothing after it,
// and records the interruption as its reason. A close leaves the run only a few seconds: it records at once
// and leaves the tool to end its run alone.
#pragma once

#include "wrapper/base/Failure.h"
#include "wrapper/win/Api.h"

namespace wrapper {

// The console's close ends the process once the handler returns, and at the latest 5 s after the signal
// (Windows' wait for a console program at its close): the handler holds it so long, that the run may record.
constexpr unsigned kOutputCloseHoldMs = 5'000;

// From its start to its end, the signals are taken by the run; an earlier one is forgotten.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;
};

// The first signal taken since the watch began, as the run's failure ("the run was interrupted (Ctrl+C)").
MaybeFailure Interruption();
// The console was closed, whichever signal came first.
bool ConsoleClosed();

// The handler as Windows calls it, on a thread of its own: TRUE for the signals it takes.
win::BOOL OnConsoleSignal(win::DWORD signal);

}  // namespace wrapper
