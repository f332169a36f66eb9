// The wrapper's modes: /check reads the state and says it; /ifneeded runs the tool (at most twice) only
// where it is needed and can help, and judges the run by a check on a settled service at the end.
#pragma once

#include <functional>
#include <string_view>

#include "wrapper/base/Budget.h"
#include "wrapper/base/Outcome.h"

namespace wrapper {

Outcome RunCheck(const std::function<void(std::string_view)>& out);

Outcome RunIfNeeded(const std::function<void(std::string_view)>& out, const Budget& budget);

}  // namespace wrapper
