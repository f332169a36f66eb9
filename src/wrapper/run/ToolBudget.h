// A run of the tool within the run's budget: 300 s at most, less when the budget has less left, and none
// when what is left cannot hold the tool's longest run.
#pragma once

#include <functional>
#include <string_view>

#include "wrapper/base/Budget.h"
#include "wrapper/run/ToolOutcome.h"

namespace wrapper {

// The failure of a run whose budget cannot hold a restart: "the run's 480 s left too little to restart the
// service (N s left, 210 s needed)".
Failure TooLittleLeft(std::uint32_t leftMs);

// Runs the tool for what the budget leaves, at most kRunDeadlineMs. With less than kRestartNeedsMs left it
// is not started (a restart it began might not finish), and the outcome says why.
ToolOutcome RunToolWithin(const Budget& budget, const std::function<void(std::string_view)>& handOn);

}  // namespace wrapper
