#include "fleet/Failure.h"

namespace fleet {

std::string FailureText(const Failure& failure) {
    if (failure.call.empty()) return failure.what;
    return failure.what + " (" + std::string(failure.call) + ": error " + std::to_string(failure.error) + ")";
}

}  // namespace fleet
