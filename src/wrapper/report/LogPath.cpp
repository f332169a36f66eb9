#include "wrapper/report/LogPath.h"

#include "common/LogFileName.h"

#include "wrapper/report/Record.h"
#include "wrapper/report/Texts.h"
#include "wrapper/win/Api.h"

namespace wrapper {

namespace {

using namespace win;

bool EndsInSeparator(std::u16string_view path) {
    return !path.empty() && (path.back() == u'\\' || path.back() == u'/');
}

// Without the heap, and static, not on the stack: 65 KiB each, and one record per process.
PathText resolved;
PathText target;

}  // namespace

Result<LogPath> ResolveLogPath(std::u16string_view given) {
    // Windows' longest path and its null: every full path fits.
    constexpr DWORD kMaxPath = 32'768;
    // No thread of the wrapper's changes a current folder: a relative path means what it meant at the start.
    const DWORD length = GetFullPathNameW(given.data(), kMaxPath, resolved.Data(), nullptr);
    if (length == 0 || length >= kMaxPath) {
        return Failure{texts::kReportCannotResolvePath, "GetFullPathNameW",
                       length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER};
    }
    resolved.resize(length);
    return LogPath{resolved.c_str(), EndsInSeparator(given)};
}

LogTarget TargetFor(const LogPath& path, std::u16string_view computerName) {
    const DWORD attributes = path.namesFolder ? FILE_ATTRIBUTE_DIRECTORY : GetFileAttributesW(path.full);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return {nullptr, path.full};
    // "CON" writes to "_CON.log", never to the console.
    const FileName name = RecordName(computerName);
    target = std::u16string_view(path.full);
    if (!EndsInSeparator(target)) target += u'\\';
    if (record::NeedsDeviceMark(name)) target += u'_';
    target += name;
    target += u".log";
    return {path.full, target.c_str()};
}

}  // namespace wrapper
