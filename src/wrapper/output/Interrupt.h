// Ctrl+C, Ctrl+Break and the console's close do not end the wrapper at once and never reach the tool, which
// has no console: the run lets the tool end, starts nothing after it and records the interruption. A close
// leaves it only seconds, so it is an event that the run's waits wake on.
#pragma once

#include "wrapper/base/Failure.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

// Windows ends a console program as its handler of the close returns, at the latest 5 s after the close:
// the handler holds it that long, for the run to record.
constexpr unsigned kOutputCloseHoldMs = 5'000;

// From its start to its end the signals are the run's; an earlier one is forgotten. Without its event the
// handler is not added, and the signals end the wrapper as they always did.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

private:
    win::unique_handle closed_;  // manual reset: it stays set for every wait after the close
};

// The first signal taken, as the run's failure ("the run was interrupted (Ctrl+C)").
MaybeFailure Interruption();
// Set at the console's close; null without a watch.
win::HANDLE ConsoleClosedEvent();
// A pause that the console's close ends at once.
void PauseUnlessClosed(win::DWORD ms);

// The handler as Windows calls it, on a thread of its own: TRUE for the signals it takes.
win::BOOL OnConsoleSignal(win::DWORD signal);

}  // namespace wrapper
