// The wrapper's command line, the forms kUsage gives in any order and case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wrapper {

enum class Mode { Run, Check, IfNeeded };

// The log's path is the argument itself (it ends in a null): the end of a run reads it without the heap.
struct Arguments {
    std::optional<std::u16string_view> logPath;
    Mode mode = Mode::Run;
};

// The arguments after the program's name; nullopt for anything else than the forms above (an unknown word,
// /log without a path or twice, an option word or a '"' in its path, both modes, a mode twice).
std::optional<Arguments> ParseArguments(const std::vector<std::u16string>& arguments);

constexpr const char* kUsage = "usage: ics-repair-run.exe [/check | /ifneeded] [/log FILE | /log FOLDER\\]";

}  // namespace wrapper
