// The record line read back, against the lines the wrapper's own record code writes and against lines no
// wrapper writes.
#include "common/RecordLine.h"

#include <gtest/gtest.h>

#include <string>

#include "common/LogFileName.h"
#include "wrapper/report/Record.h"

namespace {

using record::ParseRecordLine;

constexpr wrapper::UtcTime kTime{2026, 12, 20, 5, 35, 12};

// The line as a log file holds it, and what it reads back as.
struct WrittenCase {
    std::string name;
    int status;
    std::string text;
};

TEST(RecordLine, ReadsBackEveryFormTheWrapperWrites) {
    const std::string longOutput(5000, 'x');
    const std::string cut =
        wrapper::RecordText({{"no report: the tool ended with exit status 3", false}, {longOutput, true}});
    const WrittenCase cases[] = {
        {"PC-0042", 0, "Successful"},
        {"PC-0042", 1, "Not repaired: EnableRebootPersistConnection is missing; SharedAccess is not installed"},
        {"PC-0042", 2, cut},
        {"PC-0042", 0, ""},
        {"\xD0\x9F\xD0\x9A-1", 1, "Error: \xD0\x9E\xD1\x82\xD0\xBA\xD0\xB0\xD0\xB7\xD0\xB0\xD0\xBD\xD0\xBE"},
        {std::string(255, 'N'), 2, std::string(2048, 'y')},
    };
    for (const WrittenCase& c : cases) {
        const std::string line(wrapper::LogRecord(kTime, c.name, c.status, c.text));
        ASSERT_LE(line.size(), record::kMaxLine) << c.name;
        ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
        const auto parsed = ParseRecordLine(std::string_view(line).substr(0, line.size() - 1));
        ASSERT_TRUE(parsed) << line;
        EXPECT_EQ(parsed->computer, c.name);
        EXPECT_EQ(parsed->status, c.status);
        EXPECT_EQ(parsed->text, c.text);
        EXPECT_EQ(record::RecordTime(parsed->time), "2026-12-20T05:35:12Z");
    }
}

// A name the record field changes reads back as the field, as the file's name gives it.
TEST(RecordLine, TheFileNameGivesTheRecordsComputer) {
    for (const std::u16string name : {u"PC-0042", u"CON", u"com1", u"Lpt\u00B9.x", u"MY PC", u"\u041F\u041A-1",
                                      u"NUL.txt", u"CONSOLE", u"", u"_CON", u"__com1", u"_PC"}) {
        const std::u16string file = record::LogFileOf(wrapper::RecordName(name));
        const std::optional<std::u16string> computer = record::ComputerOfLogFile(file);
        ASSERT_TRUE(computer);
        EXPECT_EQ(*computer, wrapper::RecordName(name));
    }
    EXPECT_EQ(record::ComputerOfLogFile(u"PC.LOG"), u"PC");
    // Only a device name gets the mark: a name one letter off is its own file.
    for (const std::u16string name : {u"DON", u"CPN", u"PRX", u"AUY", u"NUM", u"COMX", u"LPX1", u"XPT1", u"COM1X"}) {
        EXPECT_EQ(record::LogFileOf(name), name + u".log");
    }
    EXPECT_FALSE(record::ComputerOfLogFile(u"PCxlog"));
    // A name cut from a longer text ends where it is cut.
    EXPECT_EQ(record::ComputerOfLogFile(std::u16string_view(u"PC.logs").substr(0, 6)), u"PC");
    EXPECT_FALSE(record::ComputerOfLogFile(u".log"));
    EXPECT_FALSE(record::ComputerOfLogFile(u"PC.log1"));
    EXPECT_FALSE(record::ComputerOfLogFile(u"PC.txt"));
}

TEST(RecordLine, RefusesWhatNoWrapperWrites) {
    const std::string cases[] = {
        "",
        "2026-12-20T05:35:12Z",
        "2026-12-20T05:35:12Z PC",
        "2026-12-20T05:35:12Z PC ",
        "2026-12-20T05:35:12Z  0 x",
        "2026-12-20T05:35:12Z PC 3 x",
        "2026-12-20T05:35:12Z PC 00 x",
        "2026-12-20T05:35:12Z PC - x",
        "2026-12-20T05:35:12Z PC 0x",
        "2026-12-20 05:35:12Z PC 0 x",
        "2026-12-20T05:35:12 PC 0 x",
        "2026-13-20T05:35:12Z PC 0 x",
        "2026-02-29T05:35:12Z PC 0 x",
        "2026-12-32T05:35:12Z PC 0 x",
        "2026-12-20T24:00:00Z PC 0 x",
        "2026-12-20T05:60:12Z PC 0 x",
        "2026-12-20T05:35:60Z PC 0 x",
        "2026-1a-20T05:35:12Z PC 0 x",
        "+026-12-20T05:35:12Z PC 0 x",
        std::string("2026-12-20T05:35:12Z PC 0 a\0b", 29),
        "2026-12-20T05:35:12Z PC 0 a\tb",
        "2026-12-20T05:35:12Z PC 0 a\x7F",
        "2026-12-20T05:35:12Z PC 0 \xC2\x85",
        "2026-12-20T05:35:12Z PC 0 \xFF",
        "2026-12-20T05:35:12Z PC 0 \xC0\xAF",
        "2026-12-20T05:35:12Z PC 0 \xED\xA0\x80",
        "2026-12-20T05:35:12Z PC 0 \xE2\x82",
        "2026-12-20T05:35:12Z PC 0 \xF4\x90\x80\x80",
        "2026-12-20T05:35:12Z PC 0 x\r\r",
        "2026-12-20T05:35:12Z PC 0 " + std::string(record::kMaxLine, 'x'),
        // The calendar: each month's day after its last, February's in a leap year and in years that are none.
        "2026-01-32T00:00:00Z PC 0 x",
        "2026-03-32T00:00:00Z PC 0 x",
        "2026-04-31T00:00:00Z PC 0 x",
        "2026-05-32T00:00:00Z PC 0 x",
        "2026-06-31T00:00:00Z PC 0 x",
        "2026-07-32T00:00:00Z PC 0 x",
        "2026-08-32T00:00:00Z PC 0 x",
        "2026-09-31T00:00:00Z PC 0 x",
        "2026-10-32T00:00:00Z PC 0 x",
        "2026-11-31T00:00:00Z PC 0 x",
        "2024-02-30T00:00:00Z PC 0 x",
        "1900-02-29T00:00:00Z PC 0 x",
        "2100-02-29T00:00:00Z PC 0 x",
        "2026-00-10T00:00:00Z PC 0 x",
        "2026-12-00T00:00:00Z PC 0 x",
        "2026-12-2/T05:35:12Z PC 0 x",
        // UTF-8: a continuation byte alone, a lead without its continuation, overlong forms, past U+10FFFF,
        // the last C1 control.
        "2026-12-20T05:35:12Z PC 0 \x80",
        "2026-12-20T05:35:12Z PC 0 \xC3\xC0",
        "2026-12-20T05:35:12Z PC 0 \xE2\x82\xC0",
        "2026-12-20T05:35:12Z PC 0 \xE0\x9F\xBF",
        "2026-12-20T05:35:12Z PC 0 \xF0\x8F\xBF\xBF",
        "2026-12-20T05:35:12Z PC 0 \xF5\x80\x80\x80",
        "2026-12-20T05:35:12Z PC 0 \xF8\x88\x80\x80",
        "2026-12-20T05:35:12Z PC 0 \xC2\x9F",
        // One byte past the longest record: 8,192 bytes with its CR LF.
        "2026-12-20T05:35:12Z PC 0 " + std::string(8192 - 2 - 26 + 1, 'x'),
    };
    for (const std::string& line : cases) EXPECT_FALSE(ParseRecordLine(line)) << line;
    // A line cut from a longer text ends where it is cut: no character, no blank after it counts.
    const std::string_view longer = "2026-12-20T05:35:12Z PC 0 \xE2\x82\xAC";
    EXPECT_FALSE(ParseRecordLine(longer.substr(0, longer.size() - 1)));
    EXPECT_FALSE(ParseRecordLine(longer.substr(0, record::kTimeSize)));
}

// Every character's form at its edges, and the longest record, read back whole.
TEST(RecordLine, ReadsEveryCleanTextAtItsEdges) {
    for (const std::string text :
         {"~", "\xC2\xA0", "\xC2\xBF", "\xDF\xBF", "\xE0\xA0\x80", "\xE1\x80\x80", "\xED\x9F\xBF", "\xEF\xBF\xBD",
          "\xF0\x90\x80\x80", "\xF1\x80\x80\x80", "\xF4\x8F\xBF\xBF"}) {
        const std::string line = "2026-12-20T05:35:12Z PC 0 " + text + text;
        const auto parsed = ParseRecordLine(line);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(parsed->text, text + text);
    }
    const std::string longest = "2026-12-20T05:35:12Z PC 0 " + std::string(8192 - 2 - 26, 'x') + "\r";
    const auto parsed = ParseRecordLine(longest);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->text.size(), 8192u - 2 - 26);
}

TEST(RecordLine, ReadsTheCalendarsEdges) {
    const std::pair<std::string, record::Seconds> cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2024-02-29T23:59:59Z", 1'709'251'199},
        {"2000-03-01T00:00:00Z", 951'868'800},
        {"1969-12-31T23:59:59Z", -1},
        {"9999-12-31T23:59:59Z", 253'402'300'799},
        {"0000-03-01T00:00:00Z", -62'162'035'200},
        {"0000-01-01T00:00:00Z", -62'167'219'200},
        {"0000-02-29T23:59:59Z", -62'162'035'201},
        {"1600-02-29T00:00:00Z", -11'670'998'400},
        {"1900-02-28T23:59:59Z", -2'203'891'201},
        {"1900-03-01T00:00:00Z", -2'203'891'200},
        {"2000-02-29T00:00:00Z", 951'782'400},
        {"2099-12-31T23:59:59Z", 4'102'444'799},
        {"2100-02-28T00:00:00Z", 4'107'456'000},
        {"2100-03-01T00:00:00Z", 4'107'542'400},
        {"2100-12-31T00:00:00Z", 4'133'894'400},
        {"2400-02-29T00:00:00Z", 13'574'563'200},
        {"2026-01-31T00:00:00Z", 1'769'817'600},
        {"2026-12-31T00:00:00Z", 1'798'675'200},
    };
    for (const auto& [time, seconds] : cases) {
        const auto parsed = ParseRecordLine(time + " PC 0");
        ASSERT_TRUE(parsed) << time;
        EXPECT_EQ(parsed->time, seconds) << time;
        EXPECT_EQ(record::RecordTime(seconds), time);
    }
}

}  // namespace
