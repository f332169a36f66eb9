#include "wrapper/output/Interrupt.h"

#include <atomic>
#include <string>

#include "wrapper/output/Texts.h"

namespace wrapper {

using namespace win;

namespace {

constexpr DWORD kNoSignal = ~DWORD{0};

// Written by the handler's thread, read by the run's: the first signal, and whether a close came (also
// after another signal: it leaves the run only seconds either way).
std::atomic<DWORD> taken{kNoSignal};
std::atomic<bool> closed{false};

bool Takes(DWORD signal) {
    return signal == CTRL_C_EVENT || signal == CTRL_BREAK_EVENT || signal == CTRL_CLOSE_EVENT;
}

}  // namespace

BOOL OnConsoleSignal(DWORD signal) {
    // A log-off or a shutdown goes to Windows' own handling, as before: a program a service runs gets the
    // log-off of every user.
    if (!Takes(signal)) return 0;
    DWORD none = kNoSignal;
    taken.compare_exchange_strong(none, signal);
    if (signal == CTRL_CLOSE_EVENT) closed = true;
    // After a close the process ends as this returns: held, the run has until Windows ends it to write its
    // record and its event.
    if (signal == CTRL_CLOSE_EVENT) Sleep(kOutputCloseHoldMs);
    return 1;
}

InterruptWatch::InterruptWatch() {
    taken = kNoSignal;
    closed = false;
    // Without the handler the signals end the wrapper as they did before: nothing to say.
    SetConsoleCtrlHandler(&OnConsoleSignal, 1);
}

InterruptWatch::~InterruptWatch() {
    SetConsoleCtrlHandler(&OnConsoleSignal, 0);
}

bool ConsoleClosed() {
    return closed;
}

MaybeFailure Interruption() {
    const DWORD signal = taken;
    if (signal == kNoSignal) return {};
    std::string what(texts::kOutputInterrupted);
    what += signal == CTRL_C_EVENT       ? texts::kOutputCtrlC
            : signal == CTRL_BREAK_EVENT ? texts::kOutputCtrlBreak
                                         : texts::kOutputConsoleClosed;
    return Failure{std::move(what)};
}

}  // namespace wrapper
