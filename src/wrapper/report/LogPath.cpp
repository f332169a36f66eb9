#include "wrapper/report/LogPath.h"

#include "common/LogFileName.h"

#include "wrapper/report/Record.h"
#include "wrapper/report/Texts.h"
#include "wrapper/win/Api.h"

namespace wrapper {

namespace {

using namespace win;

// Windows' longest path and its null: every full path fits.
constexpr DWORD kMaxPath = 32'768;

bool EndsInSeparator(std::u16string_view path) {
    return !path.empty() && (path.back() == u'\\' || path.back() == u'/');
}

}  // namespace

Result<LogPath> ResolveLogPath(const std::u16string& given) {
    std::u16string full(kMaxPath, u'\0');
    // No thread of the wrapper's changes a current folder: a relative path means what it meant at the start.
    const DWORD length = GetFullPathNameW(given.c_str(), kMaxPath, full.data(), nullptr);
    if (length == 0 || length >= kMaxPath) {
        return Failure{std::string(texts::kReportCannotResolvePath), "GetFullPathNameW",
                       length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER};
    }
    full.resize(length);
    return LogPath{std::move(full), EndsInSeparator(given)};
}

LogTarget TargetFor(const LogPath& path, std::u16string_view computerName) {
    const DWORD attributes = path.namesFolder ? FILE_ATTRIBUTE_DIRECTORY : GetFileAttributesW(path.full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return {{}, path.full};
    // "CON" writes to "_CON.log", never to the console.
    return {path.full,
            path.full + (EndsInSeparator(path.full) ? u"" : u"\\") + record::LogFileOf(RecordName(computerName))};
}

}  // namespace wrapper
