#include "fleet/FleetRun.h"

namespace fleet {

namespace {

constexpr std::string_view kSuccessLine = "Successful\r\n";
constexpr std::string_view kErrorPrefix = "Error: ";
constexpr std::string_view kLineEnd = "\r\n";

bool IsControl(char byte) {
    const auto c = static_cast<unsigned char>(byte);
    return c < 0x20 || c == 0x7F;
}

bool IsContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// U+0080..U+009F in UTF-8: C2 80 .. C2 9F. Some readers take U+0085 for a line end.
bool IsC1Control(std::string_view text, std::size_t at) {
    return at + 1 < text.size() && static_cast<unsigned char>(text[at]) == 0xC2 &&
           static_cast<unsigned char>(text[at + 1]) <= 0x9F && IsContinuation(text[at + 1]);
}

template <typename Char>
std::basic_string<Char> NameField(std::basic_string_view<Char> name) {
    constexpr std::string_view kReplaced = " \\/:*?\"<>|";
    if (name.empty()) return {Char('-')};
    std::basic_string<Char> field(name);
    for (Char& c : field) {
        const bool ascii = static_cast<std::uint32_t>(c) < 0x80;
        if (ascii &&
            (IsControl(static_cast<char>(c)) || kReplaced.find(static_cast<char>(c)) != std::string_view::npos))
            c = Char('_');
    }
    return field;
}

void AppendNumber(std::string& out, int number, int digits) {
    std::string text = std::to_string(number < 0 ? 0 : number);
    if (text.size() < static_cast<std::size_t>(digits))
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    out += text;
}

// The report's lines joined by one blank, trailing empty lines dropped, control bytes made blanks.
std::string ReportField(std::string_view report) {
    std::string field;
    std::size_t kept = 0;  // length of field up to the last non-empty line
    bool first = true;
    while (!report.empty()) {
        const std::size_t end = report.find(kLineEnd);
        const std::string_view line = report.substr(0, end);
        if (!first) field += ' ';
        field += line;
        if (!line.empty()) kept = field.size();
        first = false;
        report.remove_prefix(end == std::string_view::npos ? report.size() : end + kLineEnd.size());
    }
    field.resize(kept);
    if (field.size() > kMaxRecordReport) {
        std::size_t cut = kMaxRecordReport;
        while (cut > 0 && IsContinuation(field[cut])) --cut;
        field.resize(cut);
    }
    // In place: a C1 control's two bytes become one blank.
    std::size_t blanked = 0;
    for (std::size_t i = 0; i < field.size(); ++i, ++blanked) {
        const bool c1 = IsC1Control(field, i);
        field[blanked] = c1 || IsControl(field[i]) ? ' ' : field[i];
        if (c1) ++i;
    }
    field.resize(blanked);
    return field;
}

}  // namespace

int StatusOf(std::string_view report, std::uint32_t toolExitCode) {
    if (toolExitCode != 0) return kNoReport;
    if (report.starts_with(kSuccessLine)) return kSucceeded;
    if (report.starts_with(kErrorPrefix)) return kFailed;
    return kNoReport;
}

std::string EndedWithoutReport(std::uint32_t toolExitCode) {
    return "no report: the tool ended without a report line (exit " + std::to_string(toolExitCode) + ")";
}

std::string RecordName(std::string_view name) {
    return NameField(name);
}

std::u16string RecordName(std::u16string_view name) {
    return NameField(name);
}

std::string LogRecord(const UtcTime& time, std::string_view computerName, int status, std::string_view report) {
    std::string record;
    AppendNumber(record, time.year, 4);
    record += '-';
    AppendNumber(record, time.month, 2);
    record += '-';
    AppendNumber(record, time.day, 2);
    record += 'T';
    AppendNumber(record, time.hour, 2);
    record += ':';
    AppendNumber(record, time.minute, 2);
    record += ':';
    AppendNumber(record, time.second, 2);
    record += "Z ";
    // A name with a blank or a control byte would shift or split the fields.
    record += RecordName(computerName);
    record += ' ';
    AppendNumber(record, status, 1);
    const std::string field = ReportField(report);
    if (!field.empty()) {
        record += ' ';
        record += field;
    }
    record += kLineEnd;
    return record;
}

std::string RecordText(std::string_view report) {
    return ReportField(report);
}

}  // namespace fleet
