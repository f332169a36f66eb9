// The wait for a pending service, so that every verdict of /ifneeded is taken on a service that has settled.
#pragma once

#include <cstdint>
#include <optional>

#include "wrapper/base/Budget.h"

namespace wrapper {

// The last state read (read access only; an interruption ends the wait), or nullopt when none can be read.
std::optional<std::uint32_t> Settle(const Budget& budget);

}  // namespace wrapper
