// Runs ics-repair.exe from the wrapper's own folder, its standard output through a pipe, and hands every
// byte on as it arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace fleet {

constexpr std::u16string_view kToolName = u"ics-repair.exe";

// The wrapper keeps the start of the output for its rule and its record; all of it is handed on.
constexpr std::size_t kKeptOutput = 4096;

struct ToolOutcome {
    // False when the tool could not be run, or its output or exit status could not be read to the end;
    // the failure was said on standard error.
    bool complete = false;
    std::string output;
    std::uint32_t exitCode = 0;
};

// The tool is found only beside this program (never through PATH or the current directory) and gets no
// arguments; its standard input and error are this program's own.
ToolOutcome RunTool(const std::function<void(std::string_view)>& handOn);

}  // namespace fleet
