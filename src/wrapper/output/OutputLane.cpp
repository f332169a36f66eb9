#include "wrapper/output/OutputLane.h"

#include <algorithm>
#include <string>

#include "wrapper/output/Texts.h"

namespace wrapper {

using namespace win;

namespace {

// How a write ended: whole, at a call that failed, or at one that took nothing.
struct WriteEnd {
    std::string_view failedCall;
    DWORD error = 0;
    bool tookNothing = false;
    bool Failed() const { return !failedCall.empty() || tookNothing; }
};

}  // namespace

// The queue the run fills and the writer empties, under `lock`; `changed` wakes either. Nothing the writer
// does allocates: a thread's function must not throw.
struct OutputLane::Shared {
    Shared(HANDLE to, bool isConsole) : handle(to), console(isConsole) {}
    HANDLE handle;
    bool console;
    SRWLOCK lock{};
    CONDITION_VARIABLE changed{};
    std::string bytes, writingBytes;
    std::u16string text, writingText;  // a console's
    WriteEnd end;
    Shared* next = nullptr;
};

namespace {

// Every lane's shared part, reachable for the life of the process.
OutputLane::Shared* kept = nullptr;

template <typename Unit, typename Call>
WriteEnd WriteWhole(std::basic_string_view<Unit> units, std::size_t piece, std::string_view name, Call call) {
    for (DWORD written = 0; !units.empty(); units.remove_prefix(written)) {
        if (!call(units.data(), static_cast<DWORD>(std::min(units.size(), piece)), &written)) {
            return {name, GetLastError()};
        }
        if (written == 0) return {{}, 0, true};
    }
    return {};
}

// Writes what waits, the lock released meanwhile; false once a write failed.
bool WriteWaiting(OutputLane::Shared& s) {
    s.bytes.swap(s.writingBytes);
    s.text.swap(s.writingText);
    ReleaseSRWLockExclusive(&s.lock);
    const WriteEnd end = s.console ? WriteWhole<char16_t>(s.writingText, kOutputConsolePiece, "WriteConsoleW",
                                                          [&](const char16_t* text, DWORD size, DWORD* done) {
                                                              return WriteConsoleW(s.handle, text, size, done, nullptr);
                                                          })
                                   : WriteWhole<char>(s.writingBytes, kOutputQueueBytes, "WriteFile",
                                                      [&](const char* bytes, DWORD size, DWORD* done) {
                                                          return WriteFile(s.handle, bytes, size, done, nullptr);
                                                      });
    AcquireSRWLockExclusive(&s.lock);
    s.end = end;
    s.writingBytes.clear();
    s.writingText.clear();
    WakeAllConditionVariable(&s.changed);
    return !end.Failed();
}

DWORD Writer(void* parameter) {
    auto& s = *static_cast<OutputLane::Shared*>(parameter);
    AcquireSRWLockExclusive(&s.lock);
    do {
        while (s.bytes.empty() && s.text.empty()) SleepConditionVariableSRW(&s.changed, &s.lock, INFINITE, 0);
    } while (WriteWaiting(s));
    ReleaseSRWLockExclusive(&s.lock);
    return 0;
}

unique_lock_hold Hold(OutputLane::Shared& s) {
    AcquireSRWLockExclusive(&s.lock);
    return unique_lock_hold(&s.lock);
}

}  // namespace

OutputLane::OutputLane(HANDLE handle, bool console) : shared_(*new Shared(handle, console)) {
    shared_.next = kept;
    kept = &shared_;
    if (console) console_.emplace();
    // Never waited for: it runs on without its handle, to the end of the process.
    writer_ = static_cast<bool>(unique_handle(CreateThread(nullptr, 0, &Writer, &shared_, 0, nullptr)));
}

MaybeFailure OutputLane::Add(std::string_view bytes) {
    return console_ ? Queue({}, console_->Take(bytes)) : Queue(bytes, {});
}

MaybeFailure OutputLane::EndText() {
    return console_ ? Queue({}, console_->Rest()) : MaybeFailure{};
}

MaybeFailure OutputLane::Queue(std::string_view bytes, std::u16string_view text) {
    const unique_lock_hold hold = Hold(shared_);
    MaybeFailure failure = Seen();
    if (failed_) return failure;
    const std::size_t queued = shared_.bytes.size() + shared_.text.size() * sizeof(char16_t);
    const std::size_t room = kOutputQueueBytes - std::min(queued, kOutputQueueBytes);
    lost_ = lost_ || bytes.size() + text.size() * sizeof(char16_t) > room;
    shared_.bytes += bytes.substr(0, room);
    shared_.text += text.substr(0, room / sizeof(char16_t));
    // Without a writer the write is made here, as it would be without any: it may then hold the run.
    if (!writer_) {
        WriteWaiting(shared_);
        return failure ? failure : Seen();
    }
    WakeAllConditionVariable(&shared_.changed);
    return failure;
}

MaybeFailure OutputLane::WaitUntil(ULONGLONG until) {
    const unique_lock_hold hold = Hold(shared_);
    for (ULONGLONG now = GetTickCount64(); Waiting() && now < until; now = GetTickCount64()) {
        if (!SleepConditionVariableSRW(&shared_.changed, &shared_.lock, static_cast<DWORD>(until - now), 0) &&
            GetLastError() != ERROR_TIMEOUT) {
            // What the writer does can no longer be known: nothing more is written.
            lost_ = true;
            failed_ = true;
        }
    }
    return Seen();
}

void OutputLane::Abandon() {
    const unique_lock_hold hold = Hold(shared_);
    lost_ = lost_ || Waiting();
    failed_ = true;
    shared_.bytes.clear();
    shared_.text.clear();
}

bool OutputLane::Pending() const {
    const unique_lock_hold hold = Hold(shared_);
    return Waiting();
}

bool OutputLane::Waiting() const {
    return !failed_ && !shared_.end.Failed() &&
           !(shared_.bytes.empty() && shared_.text.empty() && shared_.writingBytes.empty() &&
             shared_.writingText.empty());
}

// The writer's failure, once: what waits is then let go.
MaybeFailure OutputLane::Seen() {
    const WriteEnd& end = shared_.end;
    if (failed_ || !end.Failed()) return {};
    failed_ = true;
    shared_.bytes.clear();
    shared_.text.clear();
    if (end.tookNothing) {
        return Failure{std::string(shared_.console ? texts::kOutputWroteNoCharacters : texts::kOutputWroteNothing)};
    }
    return Failure{std::string(texts::kOutputCannotWrite), end.failedCall, end.error};
}

}  // namespace wrapper
