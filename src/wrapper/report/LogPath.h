// Where a record goes: /log's path made full once, and in a log folder the file of this computer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "wrapper/base/Failure.h"

namespace wrapper {

// As Windows resolves it (GetFullPathNameW), so that the folder test, the opens and what is said mean one
// path. One that ends in '\' or '/' as given names a folder, whatever Windows makes of it.
struct LogPath {
    std::u16string full;
    bool namesFolder = false;
};

Result<LogPath> ResolveLogPath(const std::u16string& given);
// The file a record is appended to, and its log folder when /log names one.
struct LogTarget {
    std::optional<std::u16string> folder;
    std::u16string file;
};

// Looks at the path: may wait as long as the share takes to answer.
LogTarget TargetFor(const LogPath& path, std::u16string_view computerName);

}  // namespace wrapper
