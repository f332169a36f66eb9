// The run's one event in the Application log, source "ics-repair" (the set-up registers it, the wrapper never).
#pragma once

#include <cstdint>

#include "common/WinTypes.h"
#include "wrapper/base/Failure.h"
#include "wrapper/base/Outcome.h"

namespace wrapper {

// An event's type and its message id in res/ics-repair-run-events.mc, as the message compiler sets it: the
// severity (1 information, 2 warning, 3 error) and the customer bit above the event id.
struct EventKind {
    std::uint16_t type;
    std::uint32_t messageId;
};

constexpr EventKind KindOf(RunEvent event) {
    const auto id = static_cast<std::uint32_t>(event) | 1u << 29;
    if (event == RunEvent::NotRepaired) return {win::EVENTLOG_WARNING_TYPE, 2u << 30 | id};
    if (event == RunEvent::NoAnswer) return {win::EVENTLOG_ERROR_TYPE, 3u << 30 | id};
    return {win::EVENTLOG_INFORMATION_TYPE, 1u << 30 | id};
}

// Reports the outcome's event, if it has one, its text made without the heap. A failure is for standard
// error and changes nothing else.
MaybeFailure ReportRunEvent(const Outcome& outcome);

}  // namespace wrapper
