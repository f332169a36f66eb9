// The wrapper's own lines on standard error: one write each, "ics-repair-run: " and the text, ending in
// CR LF, in plain ASCII; and the tool's standard error, passed on as it comes.
#pragma once

#include <functional>
#include <string_view>

#include "wrapper/base/Failure.h"

namespace wrapper {

void SayOnStdErr(std::string_view what);
// The failure's description (Describe).
void Say(const Failure& failure);

// The line of a failure that leaves the run without an answer: as Say, or for a limit or a refusal
// (Failure::givenUp) in the record's words (NoReportReason).
void SayNoAnswer(const Failure& failure);

// Bytes the tool wrote to its standard error, unchanged (its text is in the OEM code page, as a console
// shows it), where the wrapper's lines go.
void PassOnToStdErr(std::string_view bytes);

// Where the lines go: while the run's output is open (output/Output.h), to its writer, which no standard
// error that takes nothing can hold; an empty sink writes each line at once, as before the run's start.
void RouteStdErr(std::function<void(std::string_view)> sink);
// Whether every line is written at once, whatever the sink: for std::terminate, which must not replace the
// sink while another thread calls it.
void WriteStdErrDirectly(bool directly) noexcept;

}  // namespace wrapper
