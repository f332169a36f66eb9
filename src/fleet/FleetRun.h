// The wrapper's pure rules: what the tool's report and exit status mean for a deployment engine, and the
// one-line record of a run that the wrapper appends to a log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fleet {

// The wrapper's exit statuses.
constexpr int kSucceeded = 0;  // the report begins with the complete line "Successful"
constexpr int kFailed = 1;     // the report's first line begins with "Error: "
constexpr int kNoReport = 2;   // anything else: no report, the tool's reporting broke down, or it did not run

// The record keeps at most this many bytes of the report, so that a record stays one short line.
constexpr std::size_t kMaxRecordReport = 2048;

// The tool's run ends at most this long after its start, and a run waits at most this long for another run
// on the machine: the tool's own waits end within about two minutes, and Group Policy ends a script at 600 s.
constexpr std::uint32_t kRunDeadlineMs = 300'000;

// A non-zero exit status of the tool means its reporting broke down, so its output is no result.
int StatusOf(std::string_view report, std::uint32_t toolExitCode);

// The record's reason when the tool ran to its end and StatusOf found no report.
std::string EndedWithoutReport(std::uint32_t toolExitCode);

// The computer's name as a record and a log folder show it: one field, and a file name. Blanks, control
// characters (C0, DEL, C1), the line and paragraph separators U+2028 and U+2029 and the characters a file
// name cannot hold become one '_' each, and an empty name is "-".
std::string RecordName(std::string_view name);
std::u16string RecordName(std::u16string_view name);

struct UtcTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

// "YYYY-MM-DDTHH:MM:SSZ COMPUTER STATUS REPORT" CR LF, fields separated by one blank; REPORT is the report's
// lines joined by one blank, without trailing empty lines, and left out with its blank when empty. The name
// and the report are UTF-8; REPORT is cut after kMaxRecordReport bytes, never inside a character. No
// control character of the report or the name (C0, DEL, C1) reaches the record, so a record is one line.
std::string LogRecord(const UtcTime& time, std::string_view computerName, int status, std::string_view report);

}  // namespace fleet
