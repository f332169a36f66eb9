#include "common/LogFileName.h"

#include <algorithm>

namespace record {

namespace {

char16_t Upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool SameIgnoringCase(std::u16string_view name, std::u16string_view upper) {
    if (name.size() != upper.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (Upper(name[i]) != upper[i]) return false;
    }
    return true;
}

}  // namespace

// Without the heap: the wrapper's end names its file with it.
bool IsDeviceName(std::u16string_view name) {
    name = name.substr(0, name.find(u'.'));
    for (const std::u16string_view device : {u"CON", u"PRN", u"AUX", u"NUL"}) {
        if (SameIgnoringCase(name, device)) return true;
    }
    if (name.size() != 4 ||
        (!SameIgnoringCase(name.substr(0, 3), u"COM") && !SameIgnoringCase(name.substr(0, 3), u"LPT")))
        return false;
    const char16_t digit = name[3];
    return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
}

bool NeedsDeviceMark(std::u16string_view name) {
    return IsDeviceName(name.substr(std::min(name.find_first_not_of(u'_'), name.size())));
}

std::u16string LogFileOf(std::u16string_view recordName) {
    return (NeedsDeviceMark(recordName) ? u"_" : u"") + std::u16string(recordName) + u".log";
}

std::optional<std::u16string> ComputerOfLogFile(std::u16string_view fileName) {
    constexpr std::u16string_view kExtension = u".log";
    if (fileName.size() <= kExtension.size()) return {};
    std::u16string_view name = fileName.substr(0, fileName.size() - kExtension.size());
    const std::u16string_view extension = fileName.substr(name.size());
    for (std::size_t i = 0; i < kExtension.size(); ++i) {
        if (Upper(extension[i]) != Upper(kExtension[i])) return {};
    }
    if (name.size() > 1 && name[0] == u'_' && NeedsDeviceMark(name.substr(1))) name.remove_prefix(1);
    return std::u16string(name);
}

}  // namespace record
