// The wait for a pending service, so that every verdict of /ifneeded is taken on a service that has settled.
#pragma once

#include <cstdint>
#include <optional>

#include "wrapper/base/Budget.h"

namespace wrapper {

// Waits, with read access only, while the service is pending and the run is not interrupted; the last state
// read, or nullopt when none can be (not installed, say): the check after it tells what it is.
std::optional<std::uint32_t> Settle(const Budget& budget);

}  // namespace wrapper
