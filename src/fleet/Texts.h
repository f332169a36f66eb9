// Every text of ics-repair-fleet that a user sees, defined once.
#pragma once

#include <string_view>

namespace fleet::texts {

constexpr std::string_view kProgram = "ics-repair-fleet";
constexpr std::string_view kUsage =
    "usage: ics-repair-fleet.exe FOLDER [/computers FILE] [/silent DAYS] [/csv FILE] [/html FILE]";

// A file's note: why it was not read, or not to its end.
constexpr std::string_view kCannotOpen = "cannot be opened";
constexpr std::string_view kCannotRead = "cannot be read";
constexpr std::string_view kCannotReadToEnd = "cannot be read to its end";
constexpr std::string_view kReparsePoint = "skipped: a reparse point (a link to another file)";
constexpr std::string_view kHardLinks = "skipped: a file with more than one name (hard links)";

// The folder, the list and the outputs.
constexpr std::string_view kCannotReadFolder = "cannot read the folder";
constexpr std::string_view kCannotReadList = "cannot read the list of computers";
constexpr std::string_view kLargerThan = "it is larger than";  // the limit in MB after it
constexpr std::string_view kCannotWrite = "cannot write";
constexpr std::string_view kCannotWriteOutput = "cannot write its standard output";

// The end of a run that could not go on.
constexpr std::string_view kOutOfMemory = "out of memory";
constexpr char kUnseededGuard[] = "ics-repair-fleet: cannot seed the stack guard (RtlGenRandom failed)\r\n";
constexpr char kInternalFailure[] = "ics-repair-fleet: internal failure (out of memory?)\r\n";

// The exit status's line on standard error.
constexpr std::string_view kAllRepaired = "every computer is repaired";
constexpr std::string_view kSomeNotRepaired = "not every computer is repaired";

}  // namespace fleet::texts
