// One line of a run's log read back: "YYYY-MM-DDTHH:MM:SSZ COMPUTER STATUS TEXT" CR LF, as the wrapper writes
// it (wrapper/report/Record.h), and the sizes both sides hold to. No Windows in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace record {

// The record keeps at most this many bytes of the tool's report, so that a record stays one short line.
constexpr std::size_t kMaxReport = 2048;
// "2026-12-20T05:35:12Z"
constexpr std::size_t kTimeSize = 20;
// The longest line a record can be, its line end included: the time, a computer name of at most 255 UTF-16
// units (765 bytes of UTF-8), the status, the report's 2048 bytes and the wrapper's own lines kept whole
// beside it, with room to spare. A longer line is no record.
constexpr std::size_t kMaxLine = 8192;

// Seconds since 1970-01-01T00:00:00Z.
using Seconds = std::int64_t;

struct RecordLine {
    Seconds time = 0;
    std::string_view computer;
    int status = 0;
    std::string_view text;
};

// One line without its LF (a CR before it is taken off here). Nothing when the line is not a record the
// wrapper can have written: a time that is no time of the calendar, an empty computer, a status other than
// 0, 1 or 2, a control character (NUL included) or bytes that are not UTF-8, a line longer than kMaxLine.
std::optional<RecordLine> ParseRecordLine(std::string_view line);

// The time as a record writes it.
std::string RecordTime(Seconds time);

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(int year, int month, int day);

}  // namespace record
