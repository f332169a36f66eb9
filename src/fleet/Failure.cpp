#include "fleet/Failure.h"

namespace fleet {

std::string FailureText(const Failure& failure) {
    std::string text = failure.what;
    if (!failure.reason.empty()) text += ": " + failure.reason;
    if (failure.call.empty()) return text;
    return text + " (" + std::string(failure.call) + ": error " + std::to_string(failure.error) + ")";
}

}  // namespace fleet
