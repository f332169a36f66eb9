// A failure of the fleet view, carried up as a value and said once: what could not be done, and the
// Windows call that failed with its error code, when one did.
#pragma once

#include <string>
#include <string_view>

#include "common/WinTypes.h"

namespace fleet {

struct Failure {
    std::string what;
    std::string_view call;
    win::DWORD error = 0;
    // Why, when no Windows call failed; said after `what` and whatever the caller names there.
    std::string reason;
};

// "cannot be opened (CreateFileW: error 5)", "cannot read the list of computers: it is larger than 64 MB"
std::string FailureText(const Failure& failure);

}  // namespace fleet
