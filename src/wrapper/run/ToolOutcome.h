// What a run of the tool is given and what it gives back: its name, its limits, and its outcome. The pieces of
// the run (start, pump, end) and its callers share these; the run itself is ToolRun.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wrapper/base/Failure.h"

namespace wrapper {

constexpr std::u16string_view kToolName = u"ics-repair.exe";

// The tool's run ends at most this long after its start (less when the run's budget has less left): its own
// waits end within about two minutes.
constexpr std::uint32_t kRunDeadlineMs = 300'000;
// The tool is started only with this much left: its two waits of at most 60 s each, for the service's stop
// and its start, and 30 s for the rest of its run (its start, its reads and calls, its report), so that a
// restart it begins can finish.
constexpr std::uint32_t kRestartNeedsMs = 150'000;

// The wrapper keeps the start of the output for its rule and its record; all of it is handed on.
constexpr std::size_t kKeptOutput = 4096;

// While a pipe is open and empty, the wait for the tool's end lasts at most this long before the pipes are
// looked at again: a pipe cannot be waited on. The tool's end ends the wait at once.
constexpr std::uint32_t kPipePollMs = 10;
// Once nothing more can come through the pipes, the wait for the tool's end still wakes this often: the close
// of this program's console ends the wait, which Windows lets last only a few seconds.
constexpr std::uint32_t kSignalPollMs = 100;
// After ending a tool, the wrapper waits this long at most to see it gone.
constexpr std::uint32_t kEndWaitMs = 5'000;
// The exit status a tool ended at its deadline is given (ERROR_TIMEOUT), and what it left in its job.
constexpr std::uint32_t kEndedExitCode = 1460;

// How long the tool may run, from its start, and what the record and standard error say when it has not
// ended by then ("no report: the tool did not end within 300 s", say).
struct ToolLimit {
    std::uint32_t ms = 0;
    Failure late;
};

struct ToolOutcome {
    // False when the tool could not be run, did not end by its deadline, or its output or exit status
    // could not be read to the end.
    bool complete = false;
    // False when the tool was never started: nothing on the machine changed.
    bool started = false;
    std::string output;
    std::uint32_t exitCode = 0;
    // When not complete: why, as the record says it ("no report: ...").
    std::string reason;
    // What the run has to say on standard error, in order; the caller says it (Say).
    std::vector<Failure> said;
};

}  // namespace wrapper
