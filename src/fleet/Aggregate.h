// What the fleet view keeps of each computer while its file is read: O(1) per computer, whatever the size
// of the file (its last record, its last repair, its counts), and the runs of the whole fleet per day.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/RecordLine.h"

namespace fleet {

using record::Seconds;

constexpr Seconds kDay = 86'400;

enum class Verdict { Repaired, NotRepaired, NoAnswer, Silent, NeverSeen };
constexpr std::size_t kVerdicts = 5;

// What a computer's file held that is no record of its own, and why it was not read at all, if it was not.
struct FileNote {
    std::uint64_t otherComputer = 0;
    std::uint64_t future = 0;
    std::uint64_t tooLong = 0;
    std::uint64_t notRecords = 0;
    bool noLineEnd = false;
    std::string problem;
};

struct Computer {
    std::u16string name;
    // Its file's name in the folder; empty for a computer of the list that has none.
    std::u16string file;
    // Its last record: the latest time, and of two at one time the one read later.
    bool hasRecord = false;
    Seconds lastTime = 0;
    int lastStatus = 0;
    std::string lastText;
    std::optional<Seconds> lastRepaired;
    std::uint64_t runs = 0;
    Seconds firstTime = 0;
    FileNote note;
};

// The runs of the last kChartDays days (today the last), per status.
constexpr std::size_t kChartDays = 90;
struct RunsPerDay {
    Seconds firstDay = 0;  // the start of the oldest day
    std::array<std::array<std::uint64_t, 3>, kChartDays> runs{};
};

RunsPerDay RunsEndingOn(Seconds now);

// Feeds a computer's file to its aggregate, in pieces of any size: one line at most kMaxLine bytes is kept
// between two pieces, so memory does not grow with the file or its lines.
class LogReader {
public:
    LogReader(Computer& computer, Seconds now, RunsPerDay& days);
    void Feed(std::string_view bytes);
    // The end of the file: a last line without its line end is no record (a run may be writing it now).
    void End();

private:
    void Line(std::string_view line);
    bool IsOwnName(std::string_view name) const;

    Computer& computer_;
    std::string name_;
    std::u16string foldedName_;
    Seconds now_;
    RunsPerDay& days_;
    std::string partial_;
    bool overlong_ = false;
};

Verdict VerdictOf(const Computer& computer, Seconds now, int silentDays);
std::string_view VerdictName(Verdict verdict);

// "3 records name another computer; the last line has no line end", or empty.
std::string NoteText(const FileNote& note);

}  // namespace fleet
