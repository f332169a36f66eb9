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
    };
    for (const std::string& line : cases) EXPECT_FALSE(ParseRecordLine(line)) << line;
}

TEST(RecordLine, ReadsTheCalendarsEdges) {
    const std::pair<std::string, record::Seconds> cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2024-02-29T23:59:59Z", 1'709'251'199},
        {"2000-03-01T00:00:00Z", 951'868'800},
        {"1969-12-31T23:59:59Z", -1},
        {"9999-12-31T23:59:59Z", 253'402'300'799},
        {"0000-03-01T00:00:00Z", -62'162'035'200},
    };
    for (const auto& [time, seconds] : cases) {
        const auto parsed = ParseRecordLine(time + " PC 0");
        ASSERT_TRUE(parsed) << time;
        EXPECT_EQ(parsed->time, seconds) << time;
        EXPECT_EQ(record::RecordTime(seconds), time);
    }
}

}  // namespace
