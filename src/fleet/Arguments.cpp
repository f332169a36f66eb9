#include "fleet/Arguments.h"

#include <string_view>

namespace fleet {

namespace {

// ASCII case only: a look-alike from another script is no option.
bool IsOption(const std::u16string& argument, std::u16string_view name) {
    if (argument.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char16_t c = argument[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != name[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<Arguments> ParseArguments(const std::vector<std::u16string>& arguments) {
    Arguments parsed;
    bool modeGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::u16string& argument = arguments[i];
        if (IsOption(argument, u"/log")) {
            if (parsed.logPath || i + 1 == arguments.size() || arguments[i + 1].empty()) return std::nullopt;
            parsed.logPath = arguments[++i];
        } else if (IsOption(argument, u"/check") || IsOption(argument, u"/ifneeded")) {
            if (modeGiven) return std::nullopt;
            modeGiven = true;
            parsed.mode = IsOption(argument, u"/check") ? Mode::Check : Mode::IfNeeded;
        } else {
            return std::nullopt;
        }
    }
    return parsed;
}

}  // namespace fleet
