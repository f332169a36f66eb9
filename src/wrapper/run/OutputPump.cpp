#include "wrapper/run/OutputPump.h"

#include "wrapper/run/Texts.h"
#include "wrapper/run/ToolOutcome.h"

namespace wrapper {

using namespace win;

namespace {

constexpr DWORD kBufferSize = 4096;

Failure ReadFailure(std::string_view call) {
    return {std::string(texts::kRunNoRead), call, GetLastError()};
}

// ERROR_BROKEN_PIPE: every write end is closed and the pipe is empty.
bool IsClosed(const Failure& failure) {
    return failure.error == ERROR_BROKEN_PIPE;
}

Result<DWORD> Held(HANDLE end) {
    DWORD held = 0;
    if (!PeekNamedPipe(end, nullptr, 0, nullptr, &held, nullptr)) return ReadFailure("PeekNamedPipe");
    return held;
}

}  // namespace

OutputPump::OutputPump(HANDLE outEnd, HANDLE errEnd, const Sink& toStdOut, const Sink& toStdErr)
    : out_{outEnd, toStdOut, kKeptOutput}, err_{errEnd, toStdErr, 0} {}

Result<OutputPump::Step> OutputPump::ReadOnce() {
    // Standard error is looked at first: what standard output holds after that look holds every byte the tool
    // wrote to it before the bytes standard error holds then.
    const Result<DWORD> err = Held(err_.end);
    if (!err && !IsClosed(err.failure())) return err.failure();
    if (err && *err > 0) {
        if (MaybeFailure failed = ReadHeld(out_)) return *failed;
        if (MaybeFailure failed = ReadHeld(err_, *err)) return *failed;
        return Step::Read;
    }
    Result<DWORD> out = Held(out_.end);
    if (out && *out > 0) {
        out = Read(out_, *out);
        if (out) return Step::Read;
    }
    if (!out && !IsClosed(out.failure())) return out.failure();
    return !out && !err ? Step::Closed : Step::Empty;
}

MaybeFailure OutputPump::ReadWhatTheyHold() {
    if (MaybeFailure failed = ReadHeld(out_)) return failed;
    return ReadHeld(err_);
}

Result<DWORD> OutputPump::Read(const Pipe& pipe, DWORD wanted) {
    char buffer[kBufferSize];
    DWORD read = 0;
    if (!ReadFile(pipe.end, buffer, wanted < kBufferSize ? wanted : kBufferSize, &read, nullptr)) {
        return ReadFailure("ReadFile");
    }
    const std::string_view bytes(buffer, read);
    if (kept_.size() < pipe.keep) kept_.append(bytes.substr(0, pipe.keep - kept_.size()));
    if (!bytes.empty()) pipe.handOn(bytes);
    return read;
}

// What the pipe holds (or the `held` it held), to the last byte; a read that takes nothing ends it too, so that
// a writer of empty writes cannot hold it. A pipe closed meanwhile is no failure.
MaybeFailure OutputPump::ReadHeld(const Pipe& pipe, std::optional<DWORD> held) {
    Result<DWORD> left = held ? Result<DWORD>(*held) : Held(pipe.end);
    while (left && *left > 0) {
        const Result<DWORD> read = Read(pipe, *left);
        if (!read) return IsClosed(read.failure()) ? MaybeFailure{} : read.failure();
        if (*read == 0) break;
        *left -= *read < *left ? *read : *left;
    }
    return left || IsClosed(left.failure()) ? MaybeFailure{} : left.failure();
}

}  // namespace wrapper
