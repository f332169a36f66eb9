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
    if (field.size() > kMaxRecordReport) field.resize(kMaxRecordReport);
    for (char& byte : field) {
        if (IsControl(byte)) byte = ' ';
    }
    return field;
}

}  // namespace

int StatusOf(std::string_view report, std::uint32_t toolExitCode) {
    if (toolExitCode != 0) return kNoReport;
    if (report.starts_with(kSuccessLine)) return kSucceeded;
    if (report.starts_with(kErrorPrefix)) return kFailed;
    return kNoReport;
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
    const std::size_t nameStart = record.size();
    record += computerName.empty() ? std::string_view("-") : computerName;
    for (std::size_t i = nameStart; i < record.size(); ++i) {
        if (record[i] == ' ' || IsControl(record[i])) record[i] = '_';
    }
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

}  // namespace fleet
