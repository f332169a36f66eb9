// The fleet as the renderers show it: every computer of the folder and of the list, sorted by name, each with
// its verdict, and the counts.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "fleet/Aggregate.h"

namespace fleet {

struct FleetView {
    std::string folder;  // as given, UTF-8
    Seconds now = 0;
    int silentDays = 7;
    std::vector<Computer> computers;  // sorted by name, without case
    std::vector<Verdict> verdicts;    // each computer's
    std::array<std::size_t, kVerdicts> counts{};
    RunsPerDay days;
};

// The folder's computers and the list's that have no file (never seen), one entry for a name the list gives
// again or in another case.
FleetView MakeView(std::string folder, std::vector<Computer> computers, const RunsPerDay& days,
                   const std::vector<std::u16string>& listed, Seconds now, int silentDays);

// The names of a /computers file: one a line, as Get-ADComputer's names reach a file through Windows
// PowerShell (UTF-16 with its byte order mark) or PowerShell 7 (UTF-8, with or without one); blanks around a
// name and empty lines left out.
std::vector<std::u16string> ListedNames(std::string_view bytes);

// 0 every computer repaired (and at least one), 1 any other verdict.
int ExitStatusOf(const FleetView& view);

}  // namespace fleet
