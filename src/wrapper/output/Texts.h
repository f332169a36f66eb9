// What the wrapper's own output says, each text once.
#pragma once

#include <string_view>

namespace wrapper::texts {

// Said once, on standard error; nothing more is written to standard output after it.
constexpr std::string_view kOutputCannotWrite = "cannot write its standard output";
constexpr std::string_view kOutputWroteNothing = "cannot write its standard output (WriteFile wrote 0 bytes)";
constexpr std::string_view kOutputWroteNoCharacters =
    "cannot write its standard output (WriteConsoleW wrote 0 characters)";
constexpr std::string_view kOutputNotAllWritten =
    "its standard output did not take all it was given in time: the rest was not written";

// The run's reason is "no report: " and these.
constexpr std::string_view kOutputInterrupted = "the run was interrupted";
constexpr std::string_view kOutputCtrlC = " (Ctrl+C)";
constexpr std::string_view kOutputCtrlBreak = " (Ctrl+Break)";
constexpr std::string_view kOutputConsoleClosed = " (its console was closed)";

}  // namespace wrapper::texts
