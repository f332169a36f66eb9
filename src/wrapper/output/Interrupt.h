// Ctrl+C, Ctrl+Break and the console's close, which the tool never gets, taken and recorded by the run.
#pragma once

#include <cstdint>
#include <functional>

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
// Set at the console's close, for the run's waits; null without a watch.
win::HANDLE ConsoleClosedEvent();

// The end's time for its record, cut at the console's close to the hold but a second for the process's end. The
// close, seen as the end starts or waking one of its waits, runs `atClose` at once (the event cannot wait).
class EndClock {
public:
    EndClock(std::uint32_t ms, std::function<void()> atClose);

    std::uint32_t LeftMs() const;
    // Waits for `handle` at most maxMs and parts/of of what is left; woken by the console's close, for the share
    // of what is left then. Gives what WaitForSingleObject would.
    win::DWORD Wait(win::HANDLE handle, win::DWORD maxMs, win::DWORD parts = 1, win::DWORD of = 1);

private:
    void SeeClose();

    win::ULONGLONG end_;
    std::function<void()> atClose_;
    bool closeSeen_ = false;
};

}  // namespace wrapper
