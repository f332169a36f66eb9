#include "fleet/Arguments.h"

namespace fleet {

namespace {

bool IsLogOption(const std::u16string& argument) {
    constexpr std::u16string_view kLog = u"/log";
    if (argument.size() != kLog.size()) return false;
    for (std::size_t i = 0; i < kLog.size(); ++i) {
        char16_t c = argument[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != kLog[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<Arguments> ParseArguments(const std::vector<std::u16string>& arguments) {
    if (arguments.empty()) return Arguments{};
    if (arguments.size() == 2 && IsLogOption(arguments[0]) && !arguments[1].empty()) {
        return Arguments{arguments[1]};
    }
    return std::nullopt;
}

}  // namespace fleet
