// The tool's standard output and error, each read from the wrapper's end of a pipe of its own: every byte
// handed on as it comes, the first kKeptOutput of standard output kept for the rule and the record. Standard
// error's bytes are handed on only after every byte standard output held before them, so that the two keep
// the order the tool wrote them in.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "wrapper/base/Failure.h"
#include "wrapper/run/PipeReader.h"
#include "wrapper/win/Api.h"

namespace wrapper {

class OutputPump {
public:
    enum class Step {
        Read,    // bytes were read
        Empty,   // the pipes hold nothing now
        Closed,  // every write end of both is closed: nothing more can come
    };

    // Reads from `outEnd` and `errEnd`, which stay their owner's.
    OutputPump(win::HANDLE outEnd, win::HANDLE errEnd, const std::function<void(std::string_view)>& toStdOut,
               const std::function<void(std::string_view)>& toStdErr);

    // One read of what the pipes hold now, of at most one buffer of standard output; a failure when a read
    // failed.
    Result<Step> ReadOnce();
    // What both pipes hold now, to their last byte, and nothing written after it.
    MaybeFailure ReadWhatTheyHold();

    // The start of the standard output, as far as it is kept.
    std::string TakeKept() { return out_.TakeKept(); }

private:
    Result<Step> ReadStdOutOnce();

    PipeReader out_;
    PipeReader err_;
};

}  // namespace wrapper
