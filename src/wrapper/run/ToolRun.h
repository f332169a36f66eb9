// One run of ics-repair.exe, over at the tool's end whatever holds its pipes, at its deadline (the tool ended
// with all it started), or at the console's close (the tool left to end alone). The outcome holds what to say.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "wrapper/base/Budget.h"
#include "wrapper/run/ToolOutcome.h"

namespace wrapper {

// Its time counts from this call, before the start; what the tool wrote before its end counts.
ToolOutcome RunTool(const std::function<void(std::string_view)>& handOn, const ToolLimit& limit);
// Within what the budget leaves, at most kRunDeadlineMs; not started with less than kRestartNeedsMs left.
ToolOutcome RunToolWithin(const Budget& budget, const std::function<void(std::string_view)>& handOn);
// "the run's 480 s left too little to restart the service (N s left, 210 s needed)".
Failure TooLittleLeft(std::uint32_t leftMs);

}  // namespace wrapper
