#include "wrapper/run/OutputPump.h"

#include "wrapper/run/ToolOutcome.h"

namespace wrapper {

using namespace win;

namespace {

// What one pipe holds now: a count, or nothing for a closed pipe; a failure otherwise.
struct Held {
    bool closed = false;
    DWORD bytes = 0;
};

Result<Held> HeldIn(PipeReader& pipe) {
    const Result<DWORD> held = pipe.Held();
    if (held) return Held{false, *held};
    if (IsClosedPipe(held.failure())) return Held{true, 0};
    return held.failure();
}

MaybeFailure ReadAllHeld(PipeReader& pipe) {
    const Result<Held> held = HeldIn(pipe);
    if (!held) return held.failure();
    return pipe.ReadHeld(held->bytes);
}

}  // namespace

OutputPump::OutputPump(HANDLE outEnd, HANDLE errEnd, const std::function<void(std::string_view)>& toStdOut,
                       const std::function<void(std::string_view)>& toStdErr)
    : out_(outEnd, toStdOut, kKeptOutput), err_(errEnd, toStdErr, 0) {}

Result<OutputPump::Step> OutputPump::ReadOnce() {
    // Standard error is looked at first: what standard output holds after that look holds every byte the tool
    // wrote to it before the bytes standard error holds then.
    const Result<Held> err = HeldIn(err_);
    if (!err) return err.failure();
    if (err->bytes > 0) {
        if (MaybeFailure failed = ReadAllHeld(out_)) return *failed;
        if (MaybeFailure failed = err_.ReadHeld(err->bytes)) return *failed;
        return Step::Read;
    }
    Result<Step> out = ReadStdOutOnce();
    if (out && *out == Step::Closed && !err->closed) return Step::Empty;
    return out;
}

Result<OutputPump::Step> OutputPump::ReadStdOutOnce() {
    const Result<Held> held = HeldIn(out_);
    if (!held) return held.failure();
    if (held->closed) return Step::Closed;
    if (held->bytes == 0) return Step::Empty;
    const Result<DWORD> read = out_.Read(held->bytes);
    if (read) return Step::Read;
    if (IsClosedPipe(read.failure())) return Step::Closed;
    return read.failure();
}

MaybeFailure OutputPump::ReadWhatTheyHold() {
    if (MaybeFailure failed = ReadAllHeld(out_)) return failed;
    return ReadAllHeld(err_);
}

}  // namespace wrapper
