// One of the tool's pipes, read from this program's end: every byte handed on as it comes, and the first
// bytes kept when asked. Only what the pipe holds is ever read, so no read waits: whatever holds the pipe's
// write end (the tool, or a process it started) cannot hold the wrapper.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "wrapper/base/Failure.h"
#include "wrapper/win/Api.h"

namespace wrapper {

class PipeReader {
public:
    // Reads from `end`, which stays its owner's, as `handOn` stays its caller's; keeps the first `keep` bytes.
    PipeReader(win::HANDLE end, const std::function<void(std::string_view)>& handOn, std::size_t keep);

    // How many bytes the pipe holds now; ERROR_BROKEN_PIPE (every write end closed, nothing left) is kept
    // as a failure for the caller.
    Result<win::DWORD> Held();
    // At most one buffer of the `wanted` bytes, 0 or more read.
    Result<win::DWORD> Read(win::DWORD wanted);
    // The `held` bytes the pipe held, to the last; a read that takes nothing ends it too, so that a writer of
    // empty writes cannot hold it. A pipe closed meanwhile is no failure.
    MaybeFailure ReadHeld(win::DWORD held);

    std::string TakeKept() { return std::move(kept_); }

private:
    win::HANDLE end_;
    const std::function<void(std::string_view)>& handOn_;
    std::size_t keep_;
    std::string kept_;
};

bool IsClosedPipe(const Failure& failure);

}  // namespace wrapper
