// One run of ics-repair.exe: over at its end, its deadline or the console's close.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "wrapper/base/Budget.h"
#include "wrapper/run/ToolOutcome.h"

namespace wrapper {

// Its time counts from this call, before the start.
ToolOutcome RunTool(const std::function<void(std::string_view)>& handOn, const ToolLimit& limit);
// Within what the budget leaves, at most kRunDeadlineMs; not started with less than kRestartNeedsMs left.
ToolOutcome RunToolWithin(const Budget& budget, const std::function<void(std::string_view)>& handOn);
Failure TooLittleLeft(std::uint32_t leftMs);

}  // namespace wrapper
