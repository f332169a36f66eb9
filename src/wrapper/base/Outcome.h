// The outcome of a run: built once, the one source of the exit status, the record and the event.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/RecordLine.h"
#include "wrapper/base/FixedText.h"

namespace wrapper {

// The event a run reports to the Application log; the number is the event id Event Viewer shows.
enum class RunEvent : std::uint16_t {
    None = 0,                // /check, a usage error: no event
    AlreadyRepaired = 1000,  // information: /ifneeded found the machine repaired and did nothing
    Repaired = 1001,         // information: the tool ran and the machine is repaired
    NotRepaired = 1002,      // warning: status 1
    NoAnswer = 1003,         // error: status 2
};

// Room for the record's text: no more than its whole line holds (the tool's share is cut at 2048 bytes).
constexpr std::size_t kEndTextBytes = record::kMaxLine;
using EndText = FixedText<char, kEndTextBytes>;

struct Outcome {
    int status = 2;
    RunEvent event = RunEvent::None;
    // The record's text after the status, UTF-8 and one line; in the object itself, so that the end of a run
    // needs no heap.
    EndText text;
};

// The event of a run that gave this exit status (0, 1 or 2) after it ran the tool.
inline RunEvent EventAfterRun(int status) {
    if (status == 0) return RunEvent::Repaired;
    return status == 1 ? RunEvent::NotRepaired : RunEvent::NoAnswer;
}

}  // namespace wrapper
