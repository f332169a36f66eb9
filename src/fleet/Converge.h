// The wrapper's modes: /check reads the state and says it; /ifneeded repairs only a machine that needs it
// and judges the run by the state at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace fleet {

// The settle wait for a service that is starting or stopping: polled this often, at most this long.
constexpr std::uint32_t kSettlePollMs = 250;
constexpr std::uint64_t kSettleBoundMs = 60'000;
// The tool runs at most this often in one /ifneeded run.
constexpr int kMaxToolRuns = 2;

struct ModeOutcome {
    int status = 2;
    // Every byte the run put on standard output, in order, for the record (the tool's as far as kept).
    std::string transcript;
    // With status 2 after a run of the tool: why it gave no report, as the record says it.
    std::string reason;
};

// The check line (CR LF) on `out`; status 0 Repaired, 1 Not repaired, 2 Cannot check.
ModeOutcome RunCheck(const std::function<void(std::string_view)>& out);

// A check line; the tool's report(s) unless the machine is repaired or its service disabled; after a run a
// second check line. The status is the last check's, or the last report's when that check cannot tell.
ModeOutcome RunIfNeeded(const std::function<void(std::string_view)>& out);

// The tool's report says the service was busy or changed state under it (1056, 1061, 1062): worth a rerun.
bool IsBusyReport(std::string_view report);

}  // namespace fleet
