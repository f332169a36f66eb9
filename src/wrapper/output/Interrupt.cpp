#include "wrapper/output/Interrupt.h"

#include <atomic>
#include <string>

#include "wrapper/output/Texts.h"

namespace wrapper {

using namespace win;

namespace {

constexpr DWORD kNoSignal = ~DWORD{0};

// Shared with the handler's thread.
std::atomic<DWORD> taken{kNoSignal};
std::atomic<HANDLE> closedEvent{nullptr};
std::atomic<bool> closed{false};

// Called by Windows on a thread of its own.
BOOL OnConsoleSignal(DWORD signal) {
    // A log-off or a shutdown is Windows' to handle: a program a service runs gets every user's log-off.
    if (signal != CTRL_C_EVENT && signal != CTRL_BREAK_EVENT && signal != CTRL_CLOSE_EVENT) return 0;
    DWORD none = kNoSignal;
    taken.compare_exchange_strong(none, signal);
    if (signal == CTRL_CLOSE_EVENT) {
        closed = true;
        SetEvent(closedEvent);
        Sleep(kOutputCloseHoldMs);
    }
    return 1;
}

}  // namespace

InterruptWatch::InterruptWatch()
    : closed_(CreateEventExW(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET, EVENT_MODIFY_STATE | SYNCHRONIZE)) {
    taken = kNoSignal;
    closed = false;
    closedEvent = closed_.get();
    if (closed_) SetConsoleCtrlHandler(&OnConsoleSignal, 1);
}

InterruptWatch::~InterruptWatch() {
    if (closed_) SetConsoleCtrlHandler(&OnConsoleSignal, 0);
    closedEvent = nullptr;
}

bool ConsoleClosed() {
    return closed;
}

HANDLE ConsoleClosedEvent() {
    return closedEvent;
}

MaybeFailure Interruption() {
    const DWORD signal = taken;
    if (signal == kNoSignal) return {};
    Failure interrupted{texts::kOutputInterrupted};
    interrupted.what += signal == CTRL_C_EVENT       ? texts::kOutputCtrlC
                        : signal == CTRL_BREAK_EVENT ? texts::kOutputCtrlBreak
                                                     : texts::kOutputConsoleClosed;
    return interrupted;
}

}  // namespace wrapper
