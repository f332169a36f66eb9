// The page of the fleet: one self-contained file (no script, no remote resource, inline SVG, a policy that
// lets nothing else load). The verdicts as one bar, the runs per day by status over the last 90 days, the
// computers that are not repaired, and the files with a note. Every text from a record or a file name is
// escaped: any machine that can write the share writes them.
#pragma once

#include <string>

#include "fleet/FleetView.h"

namespace fleet {

std::string HtmlReport(const FleetView& view);

// &, <, >, " and ' as character references.
std::string HtmlEscaped(std::string_view text);

}  // namespace fleet
