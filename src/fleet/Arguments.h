// The wrapper's command line: nothing, or "/log FILE" (the name in any case).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fleet {

struct Arguments {
    std::optional<std::u16string> logPath;
};

// The arguments after the program's name; nullopt for anything else than the forms above.
std::optional<Arguments> ParseArguments(const std::vector<std::u16string>& arguments);

constexpr const char* kUsage = "usage: ics-repair-run.exe [/log FILE]";

}  // namespace fleet
