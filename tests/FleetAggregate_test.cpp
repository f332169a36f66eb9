// A computer's file read into its aggregate: the records the wrapper writes, and what else a share may hold.
#include "fleet/Aggregate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fleet/Text.h"
#include "wrapper/report/Record.h"

namespace {

using fleet::Computer;
using fleet::LogReader;
using fleet::Verdict;

// The program's clock in these cases: 2027-01-03T12:00:00Z.
const record::Seconds kNow = record::DaysFromCivil(2027, 1, 3) * fleet::kDay + 12 * 3600;

// Sets only the name and the file; the aggregate holds no record yet. The name is what the names
// inside records are checked against. An empty file stands for a computer without a log, which the
// verdict tells apart from one whose log is empty.
Computer Named(std::u16string name, std::u16string file) {
    Computer computer;
    computer.name = std::move(name);
    computer.file = std::move(file);
    return computer;
}

// Goes through the wrapper's own LogRecord, so these cases follow the format that is really
// written. The std::string lets records be joined or cut short.
std::string Record(const wrapper::UtcTime& time, std::string_view name, int status, std::string_view text) {
    return std::string(wrapper::LogRecord(time, name, status, text));
}

// Reads the bytes into PC-1's aggregate, in pieces of `piece` bytes.
Computer Read(const std::string& bytes, std::size_t piece = 7) {
    Computer computer = Named(u"PC-1", u"PC-1.log");
    fleet::RunsPerDay days = fleet::RunsEndingOn(kNow);
    // The reader fills the computer and the days it is given, so the result is taken from
    // `computer` and not from the reader.
    LogReader reader(computer, kNow, days);
    // The last piece may be shorter, as substr stops at the end: 10 bytes in pieces of 7 are fed
    // as 7 and 3. Empty bytes mean no Feed at all. A piece of 0 would never advance.
    for (std::size_t at = 0; at < bytes.size(); at += piece) reader.Feed(std::string_view(bytes).substr(at, piece));
    // Must follow the last Feed: only here is it known that no more bytes come, and so that an
    // open last line has no line end.
    reader.End();
    return computer;
}

struct Case {
    std::string what;
    std::string bytes;
    Verdict verdict;
    std::string last;  // time and text of the last record, "" for none
    // Counts only the records taken: those of another computer, those too far in the future and
    // lines that are no record are left out.
    std::uint64_t runs;
    std::string note;
};

// Against kNow this is 28 hours old and kJan1 is 52 hours old, both inside the seven days of
// silence. kDec1 is 33 days and 4 hours old, well outside them.
const wrapper::UtcTime kJan2{2027, 1, 2, 8, 0, 0};
const wrapper::UtcTime kJan1{2027, 1, 1, 8, 0, 0};
const wrapper::UtcTime kDec1{2026, 12, 1, 8, 0, 0};

TEST(FleetAggregate, VerdictsAndNotesOfATableOfFiles) {
    const std::string ok = Record(kJan2, "PC-1", 0, "Successful");
    // Older than `ok`, so that a case which puts it after `ok` shows that time decides and not the
    // place in the file.
    const std::string failed = Record(kJan1, "PC-1", 1, "Error: EOSError: System Error.  Code: 5.");
    const std::string silent = Record(kDec1, "PC-1", 0, "Successful");
    // The start "2027-01-02T08:00:00Z PC-1 0 " is 28 bytes. With kMaxLine - 30 letters and the two
    // bytes of CR LF a line is exactly kMaxLine, so the limit counts the line end; 8192 - 28
    // letters and a LF make 8193 bytes. The NUL's line is given its length, 28 + 1 + 2 = 31,
    // because a plain literal would end at the NUL.
    const Case cases[] = {
        {"one repair", ok, Verdict::Repaired, "2027-01-02T08:00:00Z Successful", 1, ""},
        {"a failure after a repair", ok + Record({2027, 1, 2, 9, 0, 0}, "PC-1", 1, "Not repaired: x"),
         Verdict::NotRepaired, "2027-01-02T09:00:00Z Not repaired: x", 2, ""},
        {"no answer", Record(kJan2, "PC-1", 2, "no report: the tool wrote nothing"), Verdict::NoAnswer,
         "2027-01-02T08:00:00Z no report: the tool wrote nothing", 1, ""},
        {"out of order: the latest time wins", ok + failed, Verdict::Repaired, "2027-01-02T08:00:00Z Successful", 2,
         ""},
        {"one time twice: the later line wins", ok + Record(kJan2, "PC-1", 1, "x"), Verdict::NotRepaired,
         "2027-01-02T08:00:00Z x", 2, ""},
        {"older than the days of silence", silent, Verdict::Silent, "2026-12-01T08:00:00Z Successful", 1, ""},
        {"empty", "", Verdict::Silent, "", 0, ""},
        {"no line end at all", ok.substr(0, ok.size() - 2), Verdict::Silent, "", 0, "the last line has no line end"},
        {"a record being written", ok + failed.substr(0, 30), Verdict::Repaired, "2027-01-02T08:00:00Z Successful", 1,
         "the last line has no line end"},
        {"a LF alone ends a line", "2027-01-02T08:00:00Z PC-1 0 Successful\n", Verdict::Repaired,
         "2027-01-02T08:00:00Z Successful", 1, ""},
        {"another computer's record", ok + Record({2027, 1, 3, 8, 0, 0}, "PC-2", 0, "Successful"), Verdict::Repaired,
         "2027-01-02T08:00:00Z Successful", 1, "1 record names another computer"},
        {"only another computer's records", Record(kJan2, "PC-2", 0, "S") + Record(kJan2, "PC-3", 0, "S"),
         Verdict::Silent, "", 0, "2 records name another computer"},
        {"the name without case", Record(kJan2, "pc-1", 0, "Successful"), Verdict::Repaired,
         "2027-01-02T08:00:00Z Successful", 1, ""},
        {"a day ahead is the clock's drift, past it the future",
         ok + Record({2027, 1, 4, 11, 0, 0}, "PC-1", 1, "drift") + Record({2027, 1, 4, 12, 0, 1}, "PC-1", 0, "future"),
         Verdict::NotRepaired, "2027-01-04T11:00:00Z drift", 2, "1 record is dated in the future"},
        {"exactly a day ahead is still the clock's drift", ok + Record({2027, 1, 4, 12, 0, 0}, "PC-1", 1, "drift"),
         Verdict::NotRepaired, "2027-01-04T12:00:00Z drift", 2, ""},
        {"a line one byte longer than a record may be",
         "2027-01-02T08:00:00Z PC-1 0 " + std::string(8192 - 28, 'k') + "\n" + failed, Verdict::NotRepaired,
         "2027-01-01T08:00:00Z Error: EOSError: System Error.  Code: 5.", 1, "1 line is too long for a record"},
        {"a bad time, a bad status, a NUL, bad UTF-8",
         "2027-01-02T25:00:00Z PC-1 0 x\r\n2027-01-02T08:00:00Z PC-1 7 x\r\n" +
             std::string("2027-01-02T08:00:00Z PC-1 0 \0\r\n", 31) + "2027-01-02T08:00:00Z PC-1 0 \xFF\xFE\r\n" +
             failed,
         Verdict::NotRepaired, "2027-01-01T08:00:00Z Error: EOSError: System Error.  Code: 5.", 1,
         "4 lines are no record"},
        {"a line longer than a record", ok + std::string(100'000, 'z') + "\r\n" + failed, Verdict::Repaired,
         "2027-01-02T08:00:00Z Successful", 2, "1 line is too long for a record"},
        {"a line just as long as a record may be",
         "2027-01-02T08:00:00Z PC-1 0 " + std::string(record::kMaxLine - 30, 'k') + "\r\n", Verdict::Repaired,
         "2027-01-02T08:00:00Z " + std::string(record::kMaxLine - 30, 'k'), 1, ""},
        {"a long line without its end", ok + std::string(100'000, 'z'), Verdict::Repaired,
         "2027-01-02T08:00:00Z Successful", 1, "the last line has no line end"},
    };
    // One byte at a time cuts at every place, also between CR and LF. Seven cuts inside the
    // fields, and 65,536 takes the short files whole but the 100,000-byte lines in two. The
    // outcome must not depend on the cuts.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65'536}}) {
        for (const Case& c : cases) {
            const Computer computer = Read(c.bytes, piece);
            SCOPED_TRACE(c.what + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(fleet::VerdictOf(computer, kNow, 7), c.verdict);
            // Without a record lastTime and lastText mean nothing, so hasRecord is asked first.
            const std::string last =
                computer.hasRecord ? record::RecordTime(computer.lastTime) + " " + computer.lastText : "";
            EXPECT_EQ(last, c.last);
            EXPECT_EQ(computer.runs, c.runs);
            EXPECT_EQ(fleet::NoteText(computer.note), c.note);
        }
    }
}

TEST(FleetAggregate, KeepsTheLastRepairAndTheFirstRun) {
    // The times are out of order on purpose. The repair of 2 December stands last in the file but
    // must not replace that of 1 January, and the first run counts whatever its status: here it is
    // a 2.
    const Computer computer = Read(Record(kJan1, "PC-1", 0, "Successful") + Record(kDec1, "PC-1", 2, "x") +
                                   Record(kJan2, "PC-1", 1, "y") + Record({2026, 12, 2, 0, 0, 0}, "PC-1", 0, "S"));
    ASSERT_TRUE(computer.lastRepaired);
    EXPECT_EQ(record::RecordTime(*computer.lastRepaired), "2027-01-01T08:00:00Z");
    EXPECT_EQ(record::RecordTime(computer.firstTime), "2026-12-01T08:00:00Z");
    EXPECT_EQ(computer.runs, 4u);
    EXPECT_FALSE(Read(Record(kJan1, "PC-1", 1, "x")).lastRepaired);
    // The other order: a later repair does replace an earlier one.
    const Computer repairedTwice = Read(Record(kDec1, "PC-1", 0, "S") + Record(kJan1, "PC-1", 0, "S"));
    ASSERT_TRUE(repairedTwice.lastRepaired);
    EXPECT_EQ(record::RecordTime(*repairedTwice.lastRepaired), "2027-01-01T08:00:00Z");
}

TEST(FleetAggregate, SilenceFollowsTheDaysGiven) {
    const Computer computer = Read(Record(kDec1, "PC-1", 1, "x"));
    EXPECT_EQ(fleet::VerdictOf(computer, kNow, 7), Verdict::Silent);
    // The record is 33 days and 4 hours old, so 34 days still cover it and its own status decides.
    EXPECT_EQ(fleet::VerdictOf(computer, kNow, 34), Verdict::NotRepaired);
    // Exactly seven days old is not yet silent.
    EXPECT_EQ(fleet::VerdictOf(Read(Record({2026, 12, 27, 12, 0, 0}, "PC-1", 1, "x")), kNow, 7), Verdict::NotRepaired);
    // No file at all, unlike the empty file in the table above, which is only Silent.
    const Computer never = Named(u"PC-9", u"");
    EXPECT_EQ(fleet::VerdictOf(never, kNow, 7), Verdict::NeverSeen);
}

// The chart's first day begins at a midnight, also at a clock before 1970.
TEST(FleetAggregate, TheChartsDaysBeginAtMidnight) {
    // The chart has 90 days, so its first is 89 before today's midnight. A clock of -1 is the last
    // second of 1969, whose day begins at -kDay, which gives -90 days. A division that rounds
    // toward zero would put it in the day of 0 and give -89.
    const std::pair<record::Seconds, record::Seconds> cases[] = {
        {kNow, kNow - 12 * 3600 - 89 * fleet::kDay},
        {0, -89 * fleet::kDay},
        {-1, -90 * fleet::kDay},
        {-fleet::kDay + 1, -90 * fleet::kDay},
        {-fleet::kDay, -90 * fleet::kDay},
        {-fleet::kDay - 1, -91 * fleet::kDay},
    };
    for (const auto& [now, firstDay] : cases) EXPECT_EQ(fleet::RunsEndingOn(now).firstDay, firstDay) << now;
}

// The chart's days: today last, 89 days back first, the future and older records outside.
TEST(FleetAggregate, CountsRunsPerDayAndStatus) {
    Computer computer = Named(u"PC-1", u"PC-1.log");
    fleet::RunsPerDay days = fleet::RunsEndingOn(kNow);
    LogReader reader(computer, kNow, days);
    // "a" and "b" are today's, and "c" falls on the first second of the first day. "d" is one
    // second too early. "e" is within the clock's drift but on tomorrow's date, which has no place
    // in the chart, and "f" belongs to another computer.
    reader.Feed(Record({2027, 1, 3, 1, 0, 0}, "PC-1", 0, "a") + Record({2027, 1, 3, 2, 0, 0}, "PC-1", 2, "b") +
                Record({2026, 10, 6, 0, 0, 0}, "PC-1", 1, "c") + Record({2026, 10, 5, 23, 59, 59}, "PC-1", 1, "d") +
                Record({2027, 1, 4, 1, 0, 0}, "PC-1", 0, "e") + Record(kJan2, "PC-2", 0, "f"));
    reader.End();
    EXPECT_EQ(record::RecordTime(days.firstDay), "2026-10-06T00:00:00Z");
    // The first index is the day, counted from firstDay, and the second is the status.
    EXPECT_EQ(days.runs[89][0], 1u);
    EXPECT_EQ(days.runs[89][2], 1u);
    EXPECT_EQ(days.runs[0][1], 1u);
    std::uint64_t total = 0;
    for (const auto& day : days.runs) total += day[0] + day[1] + day[2];
    // The sum over the whole table shows that "d", "e" and "f" were not counted under some other
    // day or status.
    EXPECT_EQ(total, 3u);
}

// UTF-16 to UTF-8 and back at every length's edges, and what is no character on either side.
TEST(FleetText, ConvertsAtEveryLengthsEdges) {
    // One byte reaches U+007F, two U+07FF, three U+FFFF and four U+10FFFF. The three-byte row
    // steps over the surrogates, from U+D7FF to U+E000.
    const std::pair<std::u16string, std::string> both[] = {
        {u"A\u007F", "A\x7F"},
        {u"\u0080\u07FF", "\xC2\x80\xDF\xBF"},
        {u"\u0800\uD7FF\uE000\uFFFF", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"},
        {u"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [utf16, utf8] : both) {
        EXPECT_EQ(fleet::Utf8(utf16), utf8);
        EXPECT_EQ(fleet::Utf16(utf8), utf16);
    }
    // Each half without its partner becomes one U+FFFD, which is EF BF BD, and what follows is
    // read afresh: in D800 D800 DC00 only the first is replaced and the other two make U+10000.
    // The literals are split before "A" because it would be read as one more hex digit.
    const std::pair<std::u16string, std::string> toUtf8[] = {
        {u"\xD800", "\xEF\xBF\xBD"},
        {u"\xDBFF"
         u"A",
         "\xEF\xBF\xBD"
         "A"},
        {u"\xDC00\xDFFF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"\xD800\xD800\xDC00", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
        {u"\xDBFF\xE000", "\xEF\xBF\xBD\xEE\x80\x80"},
    };
    for (const auto& [utf16, utf8] : toUtf8) EXPECT_EQ(fleet::Utf8(utf16), utf8);
    // A text cut from a longer one ends where it is cut, also between the two halves of a pair.
    EXPECT_EQ(fleet::Utf8(std::u16string_view(u"\U00010000").substr(0, 1)), "\xEF\xBF\xBD");
    // Each byte that belongs to no valid character gives its own U+FFFD: overlong forms (C0 80),
    // encoded surrogates (ED A0 80), values past U+10FFFF (F4 90 80 80) and sequences cut short
    // (E2 82). A good byte in between is kept, as the "(" after E2.
    const std::pair<std::string, std::u16string> toUtf16[] = {
        {"\x80"
         "A\xBF",
         u"\uFFFD"
         u"A\uFFFD"},
        {"\xC0\x80\xC1\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
        {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xF5\x80", u"\uFFFD\uFFFD"},
        {"\xE2\x82", u"\uFFFD\uFFFD"},
        {"\xE2(\xA1", u"\uFFFD(\uFFFD"},
        {"\xF0\x9F\x98", u"\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& [utf8, utf16] : toUtf16) EXPECT_EQ(fleet::Utf16(utf8), utf16) << utf8;
}

TEST(FleetText, CountsAndCutsByCharacter) {
    // Characters of one, two, three and four bytes, then a byte that is no UTF-8 and still counts
    // as one column: 11 bytes, 5 columns.
    const std::string text = "a\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80\xFF";
    EXPECT_EQ(fleet::Columns(text), 5u);
    EXPECT_EQ(fleet::FirstColumns(text, 0), "");
    EXPECT_EQ(fleet::FirstColumns(text, 2), "a\xC3\xA9");
    // Four columns are the first 10 bytes; a cut never falls inside a character.
    EXPECT_EQ(fleet::FirstColumns(text, 4), "a\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80");
    // Asking for more columns than there are gives the whole text.
    EXPECT_EQ(fleet::FirstColumns(text, 9), text);
}

// Each letter range's first and last, and the characters just beside them that have no upper case of this form.
TEST(FleetText, FoldsTheLettersOfComputerNames) {
    EXPECT_EQ(fleet::FoldedName(u"`az{AZ09-_"), u"`AZ{AZ09-_");
    // U+00F7, the division sign, lies between the letters and has no upper case, so the range has
    // a gap there.
    EXPECT_EQ(fleet::FoldedName(u"\u00DF\u00E0\u00F6\u00F7\u00F8\u00FE\u00FF"),
              u"\u00DF\u00C0\u00D6\u00F7\u00D8\u00DE\u00FF");
    // The final sigma U+03C2 stays as it is, while U+03C3 beside it becomes U+03A3.
    EXPECT_EQ(fleet::FoldedName(u"\u03B0\u03B1\u03C1\u03C2\u03C3\u03C9\u03CA"),
              u"\u03B0\u0391\u03A1\u03C2\u03A3\u03A9\u03CA");
    // Two distances in one alphabet: U+0430 to U+044F go down by 0x20, U+0450 to U+045F by 0x50.
    EXPECT_EQ(fleet::FoldedName(u"\u042F\u0430\u044F\u0450\u045F\u0460"), u"\u042F\u0410\u042F\u0400\u040F\u0460");
}

}  // namespace
