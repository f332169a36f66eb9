// Runs ics-repair.exe from the wrapper's own folder, its standard output through a pipe, and hands every
// byte on as it arrives. The run is over when the tool ends, whatever still holds its output pipe, and it
// has a deadline: a tool still running when its time is up is ended with everything it started, so that
// nothing the tool does can hold the wrapper past the limits of the engines that run it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace fleet {

constexpr std::u16string_view kToolName = u"ics-repair.exe";

// The wrapper keeps the start of the output for its rule and its record; all of it is handed on.
constexpr std::size_t kKeptOutput = 4096;

// While the pipe is open and empty, the wait for the tool's end lasts at most this long before the pipe is
// looked at again: the pipe cannot be waited on. The tool's end ends the wait at once.
constexpr std::uint32_t kPipePollMs = 10;
// After ending a tool, the wrapper waits this long at most to see it gone.
constexpr std::uint32_t kEndWaitMs = 5'000;
// The exit status a tool ended at its deadline is given (ERROR_TIMEOUT), and what it left in its job.
constexpr std::uint32_t kEndedExitCode = 1460;

// How long the tool may run, from its start, and what the record and standard error say when it has not
// ended by then ("no report: the tool did not end within 300 s", say).
struct ToolLimit {
    std::uint32_t ms;
    std::string lateReason;
};

struct ToolOutcome {
    // False when the tool could not be run, did not end by its deadline, or its output or exit status
    // could not be read to the end; the failure was said on standard error.
    bool complete = false;
    std::string output;
    std::uint32_t exitCode = 0;
    // When not complete: why, as the record says it ("no report: ...").
    std::string reason;
};

// The tool is found only beside this program (never through PATH or the current directory) and gets no
// arguments; its standard input and error are this program's own. What it wrote before it ended counts,
// also when it ends in the last moment before its deadline.
ToolOutcome RunTool(const std::function<void(std::string_view)>& handOn, const ToolLimit& limit);

}  // namespace fleet
