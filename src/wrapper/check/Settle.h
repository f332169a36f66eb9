// The wait for a service that is on its way from one state to another (start, stop, pause or continue
// pending), so that every verdict of /ifneeded is taken on a service that has settled.
#pragma once

#include <cstdint>
#include <optional>

#include "wrapper/base/Budget.h"

namespace wrapper {

// Polled this often, at most this long per wait (and never past the run's budget).
constexpr std::uint32_t kSettlePollMs = 250;
constexpr std::uint32_t kSettleBoundMs = 60'000;

// Waits, reading the status with read access only, while the service is pending and the run is not
// interrupted (a console's close leaves it only a few seconds). The last state read; nullopt when the
// service cannot be read (not installed, say): that is not waited for, and the check after it tells what
// it is.
std::optional<std::uint32_t> Settle(const Budget& budget);

}  // namespace wrapper
