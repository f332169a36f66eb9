// The wrapper's modes, each to its outcome: /check, /ifneeded and the run without a mode.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "wrapper/base/Budget.h"
#include "wrapper/base/Outcome.h"

namespace wrapper {

Outcome RunCheck(const std::function<void(std::string_view)>& out);

Outcome RunIfNeeded(const std::function<void(std::string_view)>& out, const Budget& budget);

Outcome RunDefault(const std::function<void(std::string_view)>& out, const Budget& budget);

// A run that ends before it could run anything (the lock, an earlier run's tool): status 2 and the reason.
Outcome NoAnswer(const std::string& reason);

}  // namespace wrapper
