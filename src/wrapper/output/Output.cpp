#include "wrapper/output/Output.h"

#include <algorithm>
#include <optional>
#include <string>

#include "wrapper/base/StdErr.h"
#include "wrapper/output/ConsoleText.h"
#include "wrapper/output/Texts.h"
#include "wrapper/win/Api.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

using namespace win;

// A handle's queue, which the run fills and the writer empties under `lock`, `changed` waking either. Nothing
// the writer does allocates: a thread's function must not throw. The fields after these are the run's own.
struct Output::Lane {
    HANDLE handle = nullptr;
    SRWLOCK lock{};
    CONDITION_VARIABLE changed{};
    std::string queued, writing;  // a console's text as its UTF-16 units
    // How the writer ended: at a call that failed, or at one that took nothing.
    std::string_view failedCall;
    DWORD error = 0;
    bool tookNothing = false;
    std::optional<ConsoleText> console;
    bool writer = false;
    bool done = false;  // a failure said, or given up: nothing more is written
    bool lost = false;  // bytes let go that no failure said
    ULONGLONG orderWaitLeft = kOutputOrderWaitMs;
    Lane* next = nullptr;
};

namespace {

using Lane = Output::Lane;

// WriteConsoleW fails on Windows before 8 once a text passes the console's heap of 64 KB.
constexpr std::size_t kConsolePiece = std::size_t{8} << 10;

Lane* kept = nullptr;  // every lane, reachable for the life of the process

// One call from byte `at`, what it took in bytes: a console's text in pieces, any other handle's bytes whole.
BOOL WriteFrom(const Lane& lane, std::size_t at, DWORD* took) {
    const std::string_view left = std::string_view(lane.writing).substr(at);
    if (!lane.console) return WriteFile(lane.handle, left.data(), static_cast<DWORD>(left.size()), took, nullptr);
    const auto* units = reinterpret_cast<const WCHAR*>(left.data());
    auto characters = static_cast<DWORD>(std::min(left.size() / sizeof(WCHAR), kConsolePiece));
    // A piece that would end in a pair's high half leaves it to the next: a console shows no half character.
    if (characters < left.size() / sizeof(WCHAR) && units[characters - 1] >= 0xD800 &&
        units[characters - 1] <= 0xDBFF) {
        --characters;
    }
    const BOOL wrote = WriteConsoleW(lane.handle, units, characters, took, nullptr);
    *took *= sizeof(WCHAR);
    return wrote;
}

// Writes what waits, the lock released meanwhile; false once a write failed or took nothing.
bool WriteWaiting(Lane& lane) {
    lane.queued.swap(lane.writing);
    ReleaseSRWLockExclusive(&lane.lock);
    BOOL wrote = 1;
    DWORD took = 1;
    for (std::size_t at = 0; at < lane.writing.size() && wrote && took != 0; at += took) {
        wrote = WriteFrom(lane, at, &took);
    }
    const DWORD error = GetLastError();
    AcquireSRWLockExclusive(&lane.lock);
    lane.tookNothing = wrote && took == 0;
    if (!wrote || lane.tookNothing) lane.failedCall = lane.console ? "WriteConsoleW" : "WriteFile";
    lane.error = error;
    lane.writing.clear();
    WakeAllConditionVariable(&lane.changed);
    return lane.failedCall.empty();
}

DWORD Writer(void* parameter) {
    auto& lane = *static_cast<Lane*>(parameter);
    AcquireSRWLockExclusive(&lane.lock);
    do {
        while (lane.queued.empty()) SleepConditionVariableSRW(&lane.changed, &lane.lock, INFINITE, 0);
    } while (WriteWaiting(lane));
    ReleaseSRWLockExclusive(&lane.lock);
    return 0;
}

Lane& Made(Lane*& lane, DWORD standardHandle) {
    if (lane != nullptr) return *lane;
    lane = new Lane();
    lane->next = std::exchange(kept, lane);
    lane->handle = GetStdHandle(standardHandle);
    DWORD mode = 0;
    // Only a console has a mode; standard error gets the bytes as they are.
    if (standardHandle == STD_OUTPUT_HANDLE && GetConsoleMode(lane->handle, &mode)) lane->console.emplace();
    // Never waited for: it runs on without its handle until the process ends.
    lane->writer = static_cast<bool>(unique_handle(CreateThread(nullptr, 0, &Writer, lane, 0, nullptr)));
    return *lane;
}

bool Waiting(const Lane& lane) {
    return !lane.done && lane.failedCall.empty() && !(lane.queued.empty() && lane.writing.empty());
}

// The writer's end, said once: nothing more is written after it.
MaybeFailure Seen(Lane& lane) {
    if (lane.done || lane.failedCall.empty()) return {};
    lane.done = true;
    if (lane.tookNothing) {
        return Failure{std::string(lane.console ? texts::kOutputWroteNoCharacters : texts::kOutputWroteNothing)};
    }
    return Failure{texts::kOutputCannotWrite, lane.failedCall, lane.error};
}

MaybeFailure Queue(Lane& lane, std::string_view bytes, bool last = false) {
    AcquireSRWLockExclusive(&lane.lock);
    const unique_lock_hold hold(&lane.lock);
    MaybeFailure failure = Seen(lane);
    if (lane.done) return failure;
    const std::u16string text = lane.console ? lane.console->Take(bytes, last) : std::u16string();
    if (lane.console) bytes = {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)};
    // Never past the bound, which is even: a console's text is cut between two units.
    const std::size_t room = kOutputQueueBytes - lane.queued.size();
    lane.lost = lane.lost || bytes.size() > room;
    lane.queued += bytes.substr(0, room);
    // Without a writer the write is made here, as it would be without any: it may then hold the run.
    if (!lane.writer) WriteWaiting(lane);
    WakeAllConditionVariable(&lane.changed);
    return Seen(lane);
}

// Until all queued is written, or `until` (GetTickCount64, a few seconds away at most); true while it is not.
bool WaitUntil(Lane& lane, ULONGLONG until, MaybeFailure& failure) {
    AcquireSRWLockExclusive(&lane.lock);
    const unique_lock_hold hold(&lane.lock);
    for (ULONGLONG now = GetTickCount64(); Waiting(lane) && now < until; now = GetTickCount64()) {
        if (!SleepConditionVariableSRW(&lane.changed, &lane.lock, static_cast<DWORD>(until - now), 0) &&
            GetLastError() != ERROR_TIMEOUT) {
            // What the writer does can no longer be known.
            lane.lost = lane.done = true;
        }
    }
    if (!failure) failure = Seen(lane);
    return Waiting(lane);
}

}  // namespace

Output::Output() {
    RouteStdErr([this](std::string_view line) { ToStdErr(line); });
}

Output::~Output() {
    RouteStdErr({});
}

void Output::ToStdOut(std::string_view bytes) {
    After(err_);
    if (MaybeFailure failure = Queue(Made(out_, STD_OUTPUT_HANDLE), bytes)) Say(*failure);
}

// Standard error's failure has nowhere to be said.
void Output::ToStdErr(std::string_view line) {
    After(out_);
    Queue(Made(err_, STD_ERROR_HANDLE), line);
}

void Output::After(Lane* earlier) {
    if (earlier == nullptr) return;
    ULONGLONG& allowance = earlier->orderWaitLeft;
    const ULONGLONG start = GetTickCount64();
    MaybeFailure failure;
    const bool pending = WaitUntil(*earlier, start + allowance, failure);
    allowance = pending ? 0 : allowance - std::min(GetTickCount64() - start, allowance);
    if (failure && earlier == out_) Say(*failure);
}

void Output::End() {
    if (out_ != nullptr) {
        MaybeFailure failure = Queue(*out_, {}, true);
        // Given up after its wait: what it has not taken is not written.
        if (WaitUntil(*out_, GetTickCount64() + kOutputEndWaitMs, failure)) out_->lost = out_->done = true;
        if (failure) Say(*failure);
        if (out_->lost) SayOnStdErr(texts::kOutputNotAllWritten);
    }
    MaybeFailure unsaid;
    if (err_ != nullptr) WaitUntil(*err_, GetTickCount64() + kOutputLastLineMs, unsaid);
    RouteStdErr({});
}

}  // namespace wrapper
