#include "wrapper/report/LogPath.h"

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

// CON, PRN, AUX, NUL, COM0-9 and LPT0-9 (also with a superscript digit), in any case and with any extension.
bool IsDeviceName(std::u16string_view name) {
    std::u16string upper(name.substr(0, name.find(u'.')));
    for (char16_t& c : upper) c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    if (upper == u"CON" || upper == u"PRN" || upper == u"AUX" || upper == u"NUL") return true;
    if (upper.size() != 4 || (upper.substr(0, 3) != u"COM" && upper.substr(0, 3) != u"LPT")) return false;
    const char16_t digit = upper[3];
    return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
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
    std::u16string name = RecordName(computerName);
    if (IsDeviceName(name)) name.insert(0, 1, u'_');
    return {path.full, path.full + (EndsInSeparator(path.full) ? u"" : u"\\") + name + u".log"};
}

}  // namespace wrapper
