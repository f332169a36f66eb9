// Runs ics-repair.exe from the wrapper's own folder, its standard output through a pipe, and hands every
// byte on as it arrives. The run has a deadline: a tool still running kRunDeadlineMs after its start, or a
// process it started that still holds its output pipe, is ended, so that nothing the tool does can hold
// the wrapper past the limits of the engines that run it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "fleet/FleetRun.h"

namespace fleet {

constexpr std::u16string_view kToolName = u"ics-repair.exe";

// The wrapper keeps the start of the output for its rule and its record; all of it is handed on.
constexpr std::size_t kKeptOutput = 4096;

// While the pipe is empty the wrapper looks again this often: a blocking read could not be timed out.
constexpr std::uint32_t kPipePollMs = 10;
// After ending a tool, the wrapper waits this long at most to see it gone.
constexpr std::uint32_t kEndWaitMs = 5'000;
// The exit status a tool ended at its deadline is given (ERROR_TIMEOUT).
constexpr std::uint32_t kEndedExitCode = 1460;

struct ToolOutcome {
    // False when the tool could not be run, did not end by its deadline, or its output or exit status
    // could not be read to the end; the failure was said on standard error.
    bool complete = false;
    std::string output;
    std::uint32_t exitCode = 0;
    // When not complete: why, as the record says it ("no report: ...").
    std::string reason;
};

// How long a run of the tool may take from its start, and the record's reason when it takes longer.
struct ToolLimit {
    std::uint32_t ms = kRunDeadlineMs;
    std::string lateReason;
};

// The tool is found only beside this program (never through PATH or the current directory) and gets no
// arguments; its standard input and error are this program's own.
ToolOutcome RunTool(const std::function<void(std::string_view)>& handOn, const ToolLimit& limit);

}  // namespace fleet
