#include "fleet/FleetView.h"

#include <algorithm>
#include <numeric>
#include <set>

#include "fleet/Text.h"

namespace fleet {

namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\uFEFF';
}

}  // namespace

FleetView MakeView(std::string folder, std::vector<Computer> computers, const RunsPerDay& days,
                   const std::vector<std::u16string>& listed, Seconds now, int silentDays) {
    std::set<std::u16string> known;
    for (const Computer& computer : computers) known.insert(FoldedName(computer.name));
    for (const std::u16string& name : listed) {
        if (!known.insert(FoldedName(name)).second) continue;
        Computer& never = computers.emplace_back();
        never.name = name;
    }
    // Sorted once through an index, so that no computer (with its last text) is moved more than once.
    std::vector<std::u16string> keys;
    keys.reserve(computers.size());
    for (const Computer& computer : computers) keys.push_back(FoldedName(computer.name));
    std::vector<std::size_t> order(computers.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return keys[a] != keys[b] ? keys[a] < keys[b] : computers[a].name < computers[b].name;
    });
    FleetView view;
    view.folder = std::move(folder);
    view.now = now;
    view.silentDays = silentDays;
    view.days = days;
    view.computers.reserve(computers.size());
    view.verdicts.reserve(computers.size());
    for (const std::size_t index : order) {
        const Verdict verdict = VerdictOf(computers[index], now, silentDays);
        view.computers.push_back(std::move(computers[index]));
        view.verdicts.push_back(verdict);
        ++view.counts[static_cast<std::size_t>(verdict)];
    }
    return view;
}

std::vector<std::u16string> ListedNames(std::string_view bytes) {
    std::u16string text;
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8);
        }
    } else {
        text = Utf16(bytes);
    }
    std::vector<std::u16string> names;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(u'\n', at);
        if (end == std::u16string::npos) end = text.size();
        std::size_t first = at;
        std::size_t last = end;
        while (first < last && IsBlank(text[first])) ++first;
        while (last > first && IsBlank(text[last - 1])) --last;
        if (last > first) names.push_back(text.substr(first, last - first));
        at = end + 1;
    }
    return names;
}

int ExitStatusOf(const FleetView& view) {
    const std::size_t repaired = view.counts[static_cast<std::size_t>(Verdict::Repaired)];
    return repaired > 0 && repaired == view.computers.size() ? 0 : 1;
}

}  // namespace fleet
