#include "common/LogFileName.h"

#include <algorithm>

namespace record {

namespace {

char16_t Upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

}  // namespace

bool IsDeviceName(std::u16string_view name) {
    name = name.substr(0, name.find(u'.'));
    std::u16string upper(name);
    for (char16_t& c : upper) c = Upper(c);
    for (const std::u16string_view device : {u"CON", u"PRN", u"AUX", u"NUL"}) {
        if (upper == device) return true;
    }
    if (upper.size() != 4 || (upper.substr(0, 3) != u"COM" && upper.substr(0, 3) != u"LPT")) return false;
    const char16_t digit = upper[3];
    return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
}

namespace {

// "CON", "_CON", "__CON": each gets one '_' more, so that no two names share a file and each reads back.
bool NeedsMark(std::u16string_view name) {
    return IsDeviceName(name.substr(std::min(name.find_first_not_of(u'_'), name.size())));
}

}  // namespace

std::u16string LogFileOf(std::u16string_view recordName) {
    return (NeedsMark(recordName) ? u"_" : u"") + std::u16string(recordName) + u".log";
}

std::optional<std::u16string> ComputerOfLogFile(std::u16string_view fileName) {
    constexpr std::u16string_view kExtension = u".log";
    if (fileName.size() <= kExtension.size()) return {};
    std::u16string_view name = fileName.substr(0, fileName.size() - kExtension.size());
    const std::u16string_view extension = fileName.substr(name.size());
    for (std::size_t i = 0; i < kExtension.size(); ++i) {
        if (Upper(extension[i]) != Upper(kExtension[i])) return {};
    }
    if (name.size() > 1 && name[0] == u'_' && NeedsMark(name.substr(1))) name.remove_prefix(1);
    return std::u16string(name);
}

}  // namespace record
