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

// A non-zero exit status of the tool means its reporting broke down, so its output is no result.
int StatusOf(std::string_view report, std::uint32_t toolExitCode);

struct UtcTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

// "YYYY-MM-DDTHH:MM:SSZ COMPUTER STATUS REPORT" CR LF, fields separated by one blank; REPORT is the report's
// lines joined by one blank, without trailing empty lines, and left out with its blank when empty. No CR,
// LF or other control byte of the report or the name reaches the record, so a record is always one line.
std::string LogRecord(const UtcTime& time, std::string_view computerName, int status, std::string_view report);

}  // namespace fleet
