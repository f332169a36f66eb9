#include "fleet/Arguments.h"

namespace fleet {

namespace {

bool IsOption(std::u16string_view argument, std::u16string_view option) {
    if (argument.size() != option.size()) return false;
    for (std::size_t i = 0; i < option.size(); ++i) {
        const char16_t c =
            argument[i] >= u'A' && argument[i] <= u'Z' ? static_cast<char16_t>(argument[i] + 32) : argument[i];
        if (c != option[i]) return false;
    }
    return true;
}

// 1 to kMostSilentDays, in decimal digits only.
std::optional<int> Days(std::u16string_view text) {
    if (text.empty() || text.size() > 4) return {};
    int days = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9') return {};
        days = days * 10 + (c - u'0');
    }
    if (days < 1 || days > kMostSilentDays) return {};
    return days;
}

}  // namespace

std::optional<Arguments> ParseArguments(const std::vector<std::u16string>& arguments) {
    Arguments parsed;
    bool haveFolder = false;
    bool haveDays = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::u16string& argument = arguments[i];
        std::optional<std::u16string>* file = IsOption(argument, u"/computers") ? &parsed.computers
                                              : IsOption(argument, u"/csv")     ? &parsed.csv
                                              : IsOption(argument, u"/html")    ? &parsed.html
                                                                                : nullptr;
        const bool days = IsOption(argument, u"/silent");
        if (file || days) {
            if (i + 1 == arguments.size() || arguments[i + 1].empty()) return {};
            const std::u16string& value = arguments[++i];
            if (days) {
                const std::optional<int> silent = Days(value);
                if (haveDays || !silent) return {};
                haveDays = true;
                parsed.silentDays = *silent;
            } else {
                if (file->has_value()) return {};
                *file = value;
            }
            continue;
        }
        // An option this program does not know is no folder.
        if (haveFolder || argument.empty() || argument[0] == u'/') return {};
        haveFolder = true;
        parsed.folder = argument;
    }
    if (!haveFolder) return {};
    return parsed;
}

}  // namespace fleet
