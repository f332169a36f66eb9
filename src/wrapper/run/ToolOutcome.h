// What a run of the tool is given and gives back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wrapper/base/Failure.h"

namespace wrapper {

// The tool's deadline after its start, less when the run's budget has less left.
constexpr std::uint32_t kRunDeadlineMs = 300'000;
// It starts only with its worst case left, so that a restart it begins can finish: two waits, two requests
// that Windows holds up to 30 s while any service handles a control (StartService's remarks), and 30 s more.
constexpr std::uint32_t kToolWaitMs = 60'000;
constexpr std::uint32_t kRestartNeedsMs = 2 * kToolWaitMs + 2 * 30'000 + 30'000;

// The start of the output, kept for the rule and the record; all of it is handed on.
constexpr std::size_t kKeptOutput = 4096;
// A pipe cannot be waited on: while one is open and empty, the pipes are looked at again this often.
constexpr std::uint32_t kPipePollMs = 10;
// An end is asynchronous: an ended tool is awaited this long at most, and the run goes on either way.
constexpr std::uint32_t kEndWaitMs = 5'000;
// ERROR_TIMEOUT: the exit status of a tool ended at its deadline, and of what it left in its job.
constexpr std::uint32_t kEndedExitCode = 1460;

struct ToolLimit {
    std::uint32_t ms = 0;
    Failure late;  // said and recorded when the tool has not ended by then
};

struct ToolOutcome {
    // False when the tool did not run, did not end in time, or its output or exit status was not read to
    // the end; `reason` then says why, as the record does ("no report: ...").
    bool complete = false;
    std::string output;
    std::uint32_t exitCode = 0;
    std::string reason;
    std::vector<Failure> said;  // for standard error, in order; the caller says it
    // False when the tool was never started: nothing on the machine changed.
    bool started = false;
};

}  // namespace wrapper
