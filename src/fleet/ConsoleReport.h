// The report on standard output: the counts per verdict, the computers not repaired and without an answer
// grouped by reason, the silent and never-seen ones, the files with a note. Lines of at most 100 columns;
// on a console (`cut`) the long lists end in "and N more" and long texts in "...", on a pipe or in a file
// everything is there.
#pragma once

#include <string>

#include "fleet/FleetView.h"

namespace fleet {

constexpr std::size_t kConsoleColumns = 100;
// On a console, the lines of names a group shows, and the files with a note.
constexpr std::size_t kConsoleNameLines = 4;
constexpr std::size_t kConsoleNotes = 10;

std::string ConsoleReport(const FleetView& view, bool cut);

}  // namespace fleet
