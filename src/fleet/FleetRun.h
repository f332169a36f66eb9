// The wrapper's pure rules: what the tool's report and exit status mean for a deployment engine, and the
// one-line record of a run that the wrapper appends to a log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fleet {

// The wrapper's exit statuses.
constexpr int kSucceeded = 0;  // the report begins with the complete line "Successful"
constexpr int kFailed = 1;     // the report's first line begins with "Error: "
constexpr int kNoReport = 2;   // anything else: no report, the tool's reporting broke down, or it did not run

// The record keeps at most this many bytes of the report, so that a record stays one short line.
constexpr std::size_t kMaxRecordReport = 2048;

// The tool's run ends at most this long after its start (less when the run's budget has less left): its own
// waits end within about two minutes.
constexpr std::uint32_t kRunDeadlineMs = 300'000;

// A non-zero exit status of the tool means its reporting broke down, so its output is no result.
int StatusOf(std::string_view report, std::uint32_t toolExitCode);

// The record's reason when the tool ran to its end and StatusOf found no report: a report line followed
// by an exit status that is not 0, or no report line.
std::string EndedWithoutReport(std::string_view output, std::uint32_t toolExitCode);

// A piece of a record's text, UTF-8: a line of the wrapper's own, kept whole, or what the tool wrote, which
// is cut where the record would pass kMaxRecordReport bytes.
struct RecordPart {
    std::string text;
    bool mayBeCut = false;
};

// The parts' lines joined by one blank (empty lines at their ends dropped), control characters (C0, DEL,
// C1) made blanks, and cut in the parts that may be cut, never inside a character, so that the parts kept
// whole and the cut ones together hold at most kMaxRecordReport bytes (more only when the whole parts do).
std::string RecordText(const std::vector<RecordPart>& parts);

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

// "YYYY-MM-DDTHH:MM:SSZ COMPUTER STATUS TEXT" CR LF, fields separated by one blank; TEXT (RecordText's) is
// left out with its blank when empty. The name and the text are UTF-8. No control character of the text or
// the name (C0, DEL, C1) reaches the record, so a record is one line.
std::string LogRecord(const UtcTime& time, std::string_view computerName, int status, std::string_view text);

}  // namespace fleet
