// The wrapper's own lines on standard error: one write each, ending in CR LF, in plain ASCII.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fleet {

// "ics-repair-run: WHAT" CR LF.
void SayOnStdErr(std::string_view what);
// "ics-repair-run: WHAT (CALL, Windows error CODE)" CR LF.
void SayWindowsFailure(std::string_view what, std::string_view call, std::uint32_t error);

// SayWindowsFailure, and the record's reason for a run without a report in the same words:
// "no report: WHAT (CALL, Windows error CODE)".
std::string SayNoReport(std::string_view what, std::string_view call, std::uint32_t error);

}  // namespace fleet
