// The tool's standard output and error from this program's pipe ends. Only what a pipe holds is read, so that
// what holds a write end (the tool, or what it started) cannot hold a read.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "wrapper/base/Failure.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

class OutputPump {
public:
    using Sink = std::function<void(std::string_view)>;
    enum class Step { Read, Empty, Closed };  // Closed: every write end of both, nothing more can come

    // Standard output goes to `handOn`, standard error to this program's own.
    OutputPump(win::unique_handle outEnd, win::unique_handle errEnd, const Sink& handOn)
        : out_(std::move(outEnd)), err_(std::move(errEnd)), handOn_(handOn) {}

    // One read of standard output, or all it holds; when standard error holds bytes, all that standard output
    // held before them, then those: the two keep the tool's order. Nothing written after the look is read.
    Result<Step> Read(bool all = false);
    std::string TakeKept() { return std::move(kept_); }  // the start of standard output
    // After a failed read: a tool still writing gets an error rather than a full pipe.
    void Close() {
        out_.reset();
        err_.reset();
    }

private:
    MaybeFailure ReadHeld(const win::unique_handle& end, win::DWORD held, bool once = false);

    win::unique_handle out_;
    win::unique_handle err_;
    const Sink& handOn_;
    std::string kept_;
};

}  // namespace wrapper
