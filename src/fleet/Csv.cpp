#include "fleet/Csv.h"

#include "fleet/Text.h"

namespace fleet {

std::string CsvCell(std::string_view text) {
    std::string cell;
    if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos) cell += '\'';
    cell += text;
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (const char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string CsvReport(const FleetView& view) {
    std::string csv = "\xEF\xBB\xBF";
    csv += kCsvHeader;
    csv += "\r\n";
    for (std::size_t i = 0; i < view.computers.size(); ++i) {
        const Computer& c = view.computers[i];
        const std::string cells[] = {
            Utf8(c.name),
            std::string(VerdictName(view.verdicts[i])),
            c.hasRecord ? record::RecordTime(c.lastTime) : "",
            c.hasRecord ? std::to_string(c.lastStatus) : "",
            c.hasRecord ? c.lastText : "",
            c.lastRepaired ? record::RecordTime(*c.lastRepaired) : "",
            std::to_string(c.runs),
            c.hasRecord ? record::RecordTime(c.firstTime) : "",
            NoteText(c.note),
        };
        bool first = true;
        for (const std::string& cell : cells) {
            if (!first) csv += ',';
            first = false;
            csv += CsvCell(cell);
        }
        csv += "\r\n";
    }
    return csv;
}

}  // namespace fleet
