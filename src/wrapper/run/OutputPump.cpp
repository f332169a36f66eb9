#include "wrapper/run/OutputPump.h"

#include <algorithm>

#include "wrapper/base/StdErr.h"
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
bool IsClosed(const Result<DWORD>& result) {
    return !result && result.failure().error == ERROR_BROKEN_PIPE;
}

Result<DWORD> Held(HANDLE end) {
    DWORD held = 0;
    if (!PeekNamedPipe(end, nullptr, 0, nullptr, &held, nullptr)) return ReadFailure("PeekNamedPipe");
    return held;
}

}  // namespace

Result<OutputPump::Step> OutputPump::Read(bool all) {
    // Standard error is looked at first: what standard output holds after that look holds every byte the tool
    // wrote to it before the bytes standard error holds then.
    const Result<DWORD> err = Held(err_.get());
    if (!err && !IsClosed(err)) return err.failure();
    const Result<DWORD> out = Held(out_.get());
    if (!out && !IsClosed(out)) return out.failure();
    const DWORD errHeld = err ? *err : 0;
    const DWORD outHeld = out ? *out : 0;
    if (errHeld == 0 && outHeld == 0) return !err && !out ? Step::Closed : Step::Empty;
    // All that standard output held before standard error's bytes; else one read, to look at the time again.
    if (MaybeFailure failed = ReadHeld(out_, outHeld, errHeld == 0 && !all)) return *failed;
    if (MaybeFailure failed = ReadHeld(err_, errHeld)) return *failed;
    return Step::Read;
}

// The `held` bytes the pipe held, or one read of them; a read that takes nothing ends it too, so that a writer
// of empty writes cannot hold it. A pipe closed meanwhile is no failure.
MaybeFailure OutputPump::ReadHeld(const unique_handle& end, DWORD held, bool once) {
    while (held > 0) {
        char buffer[kBufferSize];
        DWORD read = 0;
        if (!ReadFile(end.get(), buffer, std::min(held, kBufferSize), &read, nullptr)) {
            return GetLastError() == ERROR_BROKEN_PIPE ? MaybeFailure{} : ReadFailure("ReadFile");
        }
        if (read == 0) break;
        const std::string_view bytes(buffer, read);
        const bool fromOut = &end == &out_;
        if (fromOut) kept_.append(bytes.substr(0, kKeptOutput - kept_.size()));  // never past it
        fromOut ? handOn_(bytes) : PassOnToStdErr(bytes);
        if (once) break;
        held -= read;  // at most what was asked for
    }
    return {};
}

}  // namespace wrapper
