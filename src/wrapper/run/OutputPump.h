// The tool's standard output and error, each from a pipe of its own. Only what a pipe holds is read, so that
// what holds a write end (the tool, or what it started) cannot hold a read; the two keep the tool's order.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "wrapper/base/Failure.h"
#include "wrapper/win/Api.h"

namespace wrapper {

class OutputPump {
public:
    using Sink = std::function<void(std::string_view)>;
    enum class Step { Read, Empty, Closed };  // Closed: every write end of both, nothing more can come

    OutputPump(win::HANDLE outEnd, win::HANDLE errEnd, const Sink& toStdOut, const Sink& toStdErr);

    // One look at the pipes, and a read of at most one buffer of standard output.
    Result<Step> ReadOnce();
    // What both pipes hold now, to their last byte, and nothing written after it.
    MaybeFailure ReadWhatTheyHold();
    std::string TakeKept() { return std::move(kept_); }  // the start of standard output

private:
    struct Pipe {
        win::HANDLE end;
        const Sink& handOn;
        std::size_t keep;
    };
    MaybeFailure ReadHeld(const Pipe& pipe, std::optional<win::DWORD> held = {}, bool once = false);

    Pipe out_;
    Pipe err_;
    std::string kept_;
};

}  // namespace wrapper
