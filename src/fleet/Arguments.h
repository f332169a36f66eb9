// ics-repair-fleet.exe FOLDER [/computers FILE] [/silent DAYS] [/csv FILE] [/html FILE]: the options in any
// case and order, each at most once; anything else is a usage error.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fleet {

constexpr int kDefaultSilentDays = 7;
constexpr int kMostSilentDays = 3650;

struct Arguments {
    std::u16string folder;
    std::optional<std::u16string> computers;
    int silentDays = kDefaultSilentDays;
    std::optional<std::u16string> csv;
    std::optional<std::u16string> html;
};

// Nothing for a usage error.
std::optional<Arguments> ParseArguments(const std::vector<std::u16string>& arguments);

}  // namespace fleet
