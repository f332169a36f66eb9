// The CSV of every computer, sorted by name: RFC 4180 (quoted where a field needs it, CR LF), UTF-8 with a
// byte order mark so that Excel opens it as UTF-8, and no cell that a spreadsheet would take for a formula.
#pragma once

#include <string>

#include "fleet/FleetView.h"

namespace fleet {

constexpr std::string_view kCsvHeader = "Computer,Verdict,LastRun,Status,Report,LastRepaired,Runs,FirstRun,Note";

std::string CsvReport(const FleetView& view);

// One cell: a leading ' before =, +, -, @, a tab or a CR, then quoted when it holds a comma, a quote, a CR
// or a LF.
std::string CsvCell(std::string_view text);

}  // namespace fleet
