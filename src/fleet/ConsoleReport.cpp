#include "fleet/ConsoleReport.h"

#include <algorithm>
#include <map>

#include "fleet/Text.h"

namespace fleet {

namespace {

constexpr std::string_view kNameIndent = "      ";
constexpr std::string_view kLineEnd = "\r\n";

class Lines {
public:
    explicit Lines(bool cut) : cut_(cut) {}

    // A line, cut to the console's columns when cutting.
    void Add(std::string_view line) {
        if (cut_ && Columns(line) > kConsoleColumns) {
            text_ += FirstColumns(line, kConsoleColumns - 3);
            text_ += "...";
        } else {
            text_ += line;
        }
        text_ += kLineEnd;
    }

    // The items, as many to a line as fit, each line indented; when cutting, at most kConsoleNameLines lines
    // and then how many are left.
    void AddItems(const std::vector<std::string>& items) {
        std::string line;
        std::size_t lines = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::size_t width = Columns(line) + 2 + Columns(items[i]);
            if (!line.empty() && width > kConsoleColumns) {
                if (cut_ && ++lines == kConsoleNameLines) {
                    Add(line);
                    Add(std::string(kNameIndent) + "and " + std::to_string(items.size() - i) + " more");
                    return;
                }
                Add(line);
                line.clear();
            }
            line += line.empty() ? std::string(kNameIndent) : std::string("  ");
            line += items[i];
        }
        if (!line.empty()) Add(line);
    }

    bool cut() const { return cut_; }
    std::string text() && { return std::move(text_); }

private:
    bool cut_;
    std::string text_;
};

std::string Padded(std::string_view text, std::size_t columns) {
    std::string padded(text);
    const std::size_t shown = Columns(text);
    if (shown < columns) padded.append(columns - shown, ' ');
    return padded;
}

// The computers of one verdict grouped by the text of their last record, the largest group first, groups
// of one size by their text.
void AddGroups(Lines& lines, const FleetView& view, Verdict verdict, std::string_view heading) {
    const std::size_t count = view.counts[static_cast<std::size_t>(verdict)];
    if (count == 0) return;
    std::map<std::string, std::vector<std::string>> byReason;
    for (std::size_t i = 0; i < view.computers.size(); ++i) {
        if (view.verdicts[i] == verdict) byReason[view.computers[i].lastText].push_back(Utf8(view.computers[i].name));
    }
    std::vector<const std::pair<const std::string, std::vector<std::string>>*> groups;
    groups.reserve(byReason.size());
    for (const auto& group : byReason) groups.push_back(&group);
    std::sort(groups.begin(), groups.end(), [](const auto* a, const auto* b) {
        return a->second.size() != b->second.size() ? a->second.size() > b->second.size() : a->first < b->first;
    });
    lines.Add("");
    lines.Add(std::string(heading) + " (" + std::to_string(count) + "), by reason:");
    for (const auto* group : groups) {
        lines.Add(Padded("  " + std::to_string(group->second.size()), 6) +
                  (group->first.empty() ? std::string("(no text)") : group->first));
        lines.AddItems(group->second);
    }
}

}  // namespace

std::string ConsoleReport(const FleetView& view, bool cut) {
    Lines lines(cut);
    lines.Add("ics-repair-fleet: " + std::to_string(view.computers.size()) + " computers, " + view.folder);
    lines.Add("at " + record::RecordTime(view.now) + " (UTC); silent: no record in " + std::to_string(view.silentDays) +
              " days");
    lines.Add("");
    for (std::size_t v = 0; v < kVerdicts; ++v) {
        lines.Add("  " + Padded(VerdictName(static_cast<Verdict>(v)), 14) + std::to_string(view.counts[v]));
    }
    AddGroups(lines, view, Verdict::NotRepaired, "Not repaired");
    AddGroups(lines, view, Verdict::NoAnswer, "No answer");

    std::vector<std::string> silent;
    std::vector<std::string> neverSeen;
    std::vector<std::string> notes;
    for (std::size_t i = 0; i < view.computers.size(); ++i) {
        const Computer& computer = view.computers[i];
        if (view.verdicts[i] == Verdict::Silent) {
            silent.push_back(Utf8(computer.name) + (computer.hasRecord
                                                        ? " (" + record::RecordTime(computer.lastTime) + ")"
                                                        : std::string(" (no record)")));
        }
        if (view.verdicts[i] == Verdict::NeverSeen) neverSeen.push_back(Utf8(computer.name));
        const std::string note = NoteText(computer.note);
        if (!note.empty()) notes.push_back("  " + Utf8(computer.file) + ": " + note);
    }
    if (!silent.empty()) {
        lines.Add("");
        lines.Add("Silent (" + std::to_string(silent.size()) + "), the last record's time:");
        lines.AddItems(silent);
    }
    if (!neverSeen.empty()) {
        lines.Add("");
        lines.Add("Never seen (" + std::to_string(neverSeen.size()) + "), on the list and without a file:");
        lines.AddItems(neverSeen);
    }
    if (!notes.empty()) {
        lines.Add("");
        lines.Add("Files with a note (" + std::to_string(notes.size()) + "):");
        for (std::size_t i = 0; i < notes.size(); ++i) {
            if (lines.cut() && i == kConsoleNotes) {
                lines.Add("  and " + std::to_string(notes.size() - i) + " more");
                break;
            }
            lines.Add(notes[i]);
        }
    }
    return std::move(lines).text();
}

}  // namespace fleet
