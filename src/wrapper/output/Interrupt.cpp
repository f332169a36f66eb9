#include "wrapper/output/Interrupt.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "wrapper/output/Texts.h"

namespace wrapper {

using namespace win;

namespace {

constexpr DWORD kNoSignal = ~DWORD{0};

// Shared with the handler's thread; `closed` whichever signal came first.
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

// What the signals left ends with the watch: a later run in the same process (the tests') starts clean.
InterruptWatch::~InterruptWatch() {
    if (closed_) SetConsoleCtrlHandler(&OnConsoleSignal, 0);
    closedEvent = nullptr;
    taken = kNoSignal;
    closed = false;
}

HANDLE ConsoleClosedEvent() {
    return closedEvent;
}

EndClock::EndClock(std::uint32_t ms, std::function<void()> atClose)
    : end_(GetTickCount64() + ms), atClose_(std::move(atClose)) {
    SeeClose();
}

void EndClock::SeeClose() {
    if (closeSeen_ || !closed) return;
    closeSeen_ = true;
    const ULONGLONG closedAt = GetTickCount64();
    if (atClose_) atClose_();
    end_ = std::min<ULONGLONG>(end_, closedAt + kOutputCloseHoldMs - 1'000);
}

std::uint32_t EndClock::LeftMs() const {
    return static_cast<std::uint32_t>(end_ - std::min(end_, GetTickCount64()));
}

DWORD EndClock::Wait(HANDLE handle, DWORD maxMs, DWORD parts, DWORD of) {
    const ULONGLONG until = GetTickCount64() + maxMs;
    for (;;) {
        const ULONGLONG own = until - std::min(until, GetTickCount64());
        const DWORD ms = static_cast<DWORD>(std::min<ULONGLONG>(own, ULONGLONG{LeftMs()} * parts / of));
        // Once seen, the close (a manual-reset event) would wake every wait at once.
        const HANDLE handles[] = {handle, closeSeen_ ? nullptr : ConsoleClosedEvent()};
        const DWORD waited = WaitForMultipleObjects(handles[1] != nullptr ? 2 : 1, handles, 0, ms);
        if (waited != WAIT_OBJECT_0 + 1) return waited;
        SeeClose();
    }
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
