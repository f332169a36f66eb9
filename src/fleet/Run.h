// A whole run of ics-repair-fleet: the arguments, the list, the pass over the folder, the three outputs, and
// the exit status with its line on standard error.
#pragma once

#include <string>
#include <vector>

namespace fleet {

// 0 every computer repaired, 1 any other verdict, 2 no answer (the folder, the list or an output failed, or
// the arguments are wrong).
constexpr int kAllRepaired = 0;
constexpr int kNoAnswer = 2;

// The most a /computers file may hold: far more than any directory's names.
constexpr std::size_t kMostListBytes = std::size_t{64} * 1024 * 1024;

int RunFleetView(const std::vector<std::u16string>& arguments);

// "ics-repair-fleet: TEXT" CR LF on standard error.
void SayOnStdErr(std::string_view text);

}  // namespace fleet
