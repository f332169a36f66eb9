// The tool's standard output and error, each from this program's end of a pipe of its own. Only what a pipe
// holds is read, so that what holds a write end (the tool, or what it started) cannot hold a read.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "wrapper/base/Failure.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

class OutputPump {
public:
    using Sink = std::function<void(std::string_view)>;
    enum class Step { Read, Empty, Closed };  // Closed: every write end of both, nothing more can come

    OutputPump(win::unique_handle outEnd, win::unique_handle errEnd, const Sink& toStdOut, const Sink& toStdErr);

    // One look at the pipes, and one read of standard output; when standard error holds bytes, all that
    // standard output held before them, then those: the two keep the tool's order.
    Result<Step> ReadOnce();
    // What both pipes hold now, to their last byte, and nothing written after it.
    MaybeFailure ReadWhatTheyHold();
    std::string TakeKept() { return std::move(kept_); }  // the start of standard output
    // After a failed read: a tool still writing gets an error rather than a full pipe.
    void Close() {
        out_.end.reset();
        err_.end.reset();
    }

private:
    struct Pipe {
        win::unique_handle end;
        const Sink& handOn;
        std::size_t keep;
    };
    MaybeFailure ReadHeld(const Pipe& pipe, std::optional<win::DWORD> held = {}, bool once = false);

    Pipe out_;
    Pipe err_;
    std::string kept_;
};

}  // namespace wrapper
