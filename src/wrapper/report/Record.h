// The one-line record of a run that the wrapper appends to a log, and its text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/RecordLine.h"
#include "wrapper/base/FixedText.h"
#include "wrapper/base/Outcome.h"

namespace wrapper {

// The record keeps at most this many bytes of the report, as the fleet view reads it back.
constexpr std::size_t kMaxRecordReport = record::kMaxReport;

// A piece of a record's text, UTF-8: a line of the wrapper's own, kept whole, or what the tool wrote, which
// is cut where the record would pass kMaxRecordReport bytes.
struct RecordPart {
    std::string text;
    bool mayBeCut = false;
};

// The parts' lines joined by one blank (empty lines at their ends dropped), control characters (C0, DEL,
// C1) and U+2028 and U+2029 made blanks, cut in the parts that may be cut, never inside a character, to
// kMaxRecordReport bytes in all (more only when the whole parts take more).
std::string RecordText(const std::vector<RecordPart>& parts);

// A record's line, at most one the fleet view reads back, and a computer's name as a file name, made without
// the heap at the end of a run.
using RecordLine = FixedText<char, record::kMaxLine>;
using FileName = FixedText<char16_t, 512>;

// The computer's name as one field of a record and as a file name: blanks, controls, U+2028, U+2029 and
// what a file name cannot hold become one '_' each; an empty name is "-".
FileName RecordName(std::u16string_view name);

struct UtcTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

// "YYYY-MM-DDTHH:MM:SSZ COMPUTER STATUS TEXT" CR LF in UTF-8, TEXT left out with its blank when empty; no
// control or line separator of the name or the text reaches it, so a record is one line.
RecordLine LogRecord(const UtcTime& time, std::string_view computerName, int status, std::string_view text);

}  // namespace wrapper
