// Where a record goes: /log's path made full once, and in a log folder the file of this computer.
#pragma once

#include <string_view>

#include "wrapper/base/Failure.h"
#include "wrapper/base/FixedText.h"

namespace wrapper {

// Windows' longest path and its null, and room for a computer's file after it.
using PathText = FixedText<char16_t, 32'768 + 600>;

// As Windows resolves it, so that the folder test, the opens and what is said mean one path; one given ending
// in '\' or '/' names a folder, whatever Windows makes of it.
struct LogPath {
    const char16_t* full = nullptr;
    bool namesFolder = false;
};

// `given` ends in a null (an argument of the command line); the result lives as long as the process, until
// the next call.
Result<LogPath> ResolveLogPath(std::u16string_view given);
// The file a record is appended to, and its log folder (or nullptr) when /log names one.
struct LogTarget {
    const char16_t* folder = nullptr;
    const char16_t* file = nullptr;
};

// Looks at the path: may wait as long as the share takes to answer.
LogTarget TargetFor(const LogPath& path, std::u16string_view computerName);

}  // namespace wrapper
