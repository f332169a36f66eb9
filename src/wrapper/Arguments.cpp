#include "wrapper/Arguments.h"

#include <string_view>
#include <utility>

namespace wrapper {

namespace {

// ASCII case only: a look-alike from another script is no option.
bool IsOption(const std::u16string& argument, std::u16string_view name) {
    if (argument.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = argument[i];
        if ((c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c) != name[i]) return false;
    }
    return true;
}

// What /log may take: a path, never a word of the command line (so "/log /ifneeded" loses no mode), and
// never a quote: a '"' in a path is what the command-line rules leave of C:\logs\" when a folder's final
// backslash escapes its closing quote, and that word has taken the words after it.
bool IsLogPath(const std::u16string& argument) {
    return !argument.empty() && argument.find(u'"') == std::u16string::npos && !IsOption(argument, u"/log") &&
           !IsOption(argument, u"/check") && !IsOption(argument, u"/ifneeded");
}

}  // namespace

std::optional<Arguments> ParseArguments(const std::vector<std::u16string>& arguments) {
    Arguments parsed;
    bool modeGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::u16string& argument = arguments[i];
        const bool check = IsOption(argument, u"/check");
        if (IsOption(argument, u"/log")) {
            if (parsed.logPath || i + 1 == arguments.size() || !IsLogPath(arguments[i + 1])) return std::nullopt;
            parsed.logPath = arguments[++i];
        } else if (check || IsOption(argument, u"/ifneeded")) {
            if (std::exchange(modeGiven, true)) return std::nullopt;
            parsed.mode = check ? Mode::Check : Mode::IfNeeded;
        } else {
            return std::nullopt;
        }
    }
    return parsed;
}

}  // namespace wrapper
