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
// Its worst case, left for a restart it begins: two waits, two requests that Windows holds up to 30 s while any
// service handles a control (StartService's remarks), and 30 s more.
constexpr std::uint32_t kToolWaitMs = 60'000;
constexpr std::uint32_t kRestartNeedsMs = 2 * kToolWaitMs + 2 * 30'000 + 30'000;

// The start of the output, kept for the rule and the record.
constexpr std::size_t kKeptOutput = 4096;
// A pipe cannot be waited on: an open empty one is looked at again this often.
constexpr std::uint32_t kPipePollMs = 10;
// An end is asynchronous: an ended tool is awaited this long at most.
constexpr std::uint32_t kEndWaitMs = 5'000;
// ERROR_TIMEOUT: the exit status of a tool ended at its deadline, and of what it left in its job.
constexpr std::uint32_t kEndedExitCode = 1460;

struct ToolLimit {
    std::uint32_t ms = 0;
    Failure late;  // said and recorded when the tool has not ended by then
};

struct ToolOutcome {
    bool complete = false;  // else `reason` says why, as the record does ("no report: ...")
    std::string output = {};
    std::uint32_t exitCode = 0;
    std::string reason = {};
    std::vector<Failure> said = {};  // for standard error, in order; the caller says it
    bool started = false;            // else nothing on the machine changed
};

}  // namespace wrapper
