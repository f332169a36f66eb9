#include "wrapper/base/Encoding.h"

#include <gtest/gtest.h>

#include "WrapperRun.h"

namespace {

using fake::FakeProcessApi;
using wrapper_run::RunFake;

const std::u16string kLog = u"C:\\Logs\\runs.log";
const std::string kStamp = "2026-12-20T05:35:12Z PC-0042 ";

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// The record is UTF-8 whatever the machine's code page; standard output keeps the tool's bytes. A report
// longer than a record holds is cut before a whole character, never inside one.
TEST(Encoding, TheRecordIsUtf8AndStandardOutputTheToolsBytes) {
    struct Case {
        const char* name;
        win::UINT codePage;
        std::string report;  // as the tool writes it, in the code page
        std::string field;   // what the record says after the status
    };
    // "Error: " is 7 bytes; 2041 bytes remain for the rest.
    const std::string cyrillic1251 = "\xCE\xF8\xE8\xE1\xEA\xE0";  // Ошибка
    const std::string cyrillicUtf8 = "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0";
    const Case cases[] = {
        {"Russian", 1251, "Error: " + cyrillic1251 + "\r\n", "Error: " + cyrillicUtf8},
        {"Western", 1252, "Error: \x80 \xE9\xFF\r\n", "Error: \xE2\x82\xAC \xC3\xA9\xC3\xBF"},
        // 0x81 is U+0081 in 1252: a C1 control, which some readers take for a line end.
        {"Western C1 control", 1252,
         "Error: a\x81"
         "b\r\n",
         "Error: a b"},
        {"Japanese, double-byte and single-byte", 932, "Error: \x88\x9F\xB1\r\n", "Error: \xE8\x9A\x9F\xEF\xBD\xB1"},
        // 680 Cyrillic letters are 2040 bytes in UTF-8: the 681st would end one byte past the cut.
        {"cut inside a two-byte character", 1251, "Error: " + std::string(1100, '\xC0') + "\r\n",
         "Error: " + Repeat("\xD0\x90", 1020)},
        // Each double-byte character is three bytes in UTF-8: 680 of them are 2040 bytes, and the 681st would
        // be cut after its first byte.
        {"cut inside a three-byte character", 932, "Error: " + Repeat("\x88\x9F", 1000) + "\r\n",
         "Error: " + Repeat("\xE8\x9A\x9F", 680)},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.ansiCodePage = c.codePage;
        fp.tool.stdOutWrites = {c.report};
        EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 1) << c.name;
        EXPECT_EQ(fp.stdOut->bytes, c.report) << c.name;
        EXPECT_EQ(fp.files[kLog].bytes, kStamp + "1 " + c.field + "\r\n") << c.name;
        EXPECT_LE(c.field.size(), 2048u) << c.name;
    }
}

// Should Windows not convert, the record is still UTF-8: what is not ASCII becomes '?'.
TEST(Encoding, AFailedConversionLeavesAsciiOnly) {
    for (const char* call : {"MultiByteToWideChar", "WideCharToMultiByte"}) {
        FakeProcessApi fp;
        fp.ansiCodePage = 1251;
        fp.failures = {{call, 1, 87}};  // the report's conversion
        // 0x80 is the first byte that is no ASCII; 0x7F the last that is (a control: a blank in the record).
        fp.tool.stdOutWrites = {"Error: \xCE\xF8 \x80\x7F~\r\n"};
        EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 1) << call;
        EXPECT_EQ(fp.stdOut->bytes, "Error: \xCE\xF8 \x80\x7F~\r\n") << call;
        EXPECT_EQ(fp.files[kLog].bytes.substr(kStamp.size()), "1 Error: ?? ? ~\r\n") << call;
    }
}

// Should Windows not convert the record's text for the event log, the event's string is that text with
// '?' for each byte that is no ASCII, never empty.
TEST(Encoding, AFailedConversionToUtf16LeavesAsciiOnly) {
    FakeProcessApi fp;
    fp.failures = {{"MultiByteToWideChar", 0, 87}};
    // 0x7F is the last byte that is ASCII, 0x80 the first that is not.
    EXPECT_EQ(wrapper::Utf8ToUtf16("caf\xC3\xA9 \x7F\x80"), u"caf?? \x7F?");
    fp.tool.stdOutWrites = {"Error: caf\xE9\r\n"};
    EXPECT_EQ(RunFake(fp), 1);
    ASSERT_EQ(fp.events.size(), 1u);
    EXPECT_EQ(fp.events[0].strings, std::vector<std::u16string>{u"Error: caf?"});
}

// A computer name Windows cannot convert is no name: the record says "-".
TEST(Encoding, AComputerNameThatCannotBeConvertedIsNone) {
    FakeProcessApi fp;
    fp.failures = {{"WideCharToMultiByte", 0, 87}};
    fp.tool.stdOutWrites = {"Successful\r\n"};
    EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 0);
    EXPECT_EQ(fp.files[kLog].bytes, "2026-12-20T05:35:12Z - 0 Successful\r\n");
}

TEST(Encoding, Utf16ToUtf8KeepsEveryPlane) {
    FakeProcessApi fp;
    EXPECT_EQ(wrapper::Utf16ToUtf8(u"A\u00E9\u4E2D\U0001F600"), "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(wrapper::Utf16ToUtf8(u""), "");
}

// A text of one unit or one byte converts as any other.
TEST(Encoding, TheShortestTextsConvert) {
    FakeProcessApi fp;
    EXPECT_EQ(wrapper::Utf16ToUtf8(u"A"), "A");
    EXPECT_EQ(wrapper::Utf8ToUtf16("A"), u"A");
    EXPECT_EQ(wrapper::Utf8ToUtf16(""), u"");
    EXPECT_EQ(wrapper::Utf8ToUtf16("\xC3\xA9"), u"\u00E9");
    fp.ansiCodePage = 1252;
    EXPECT_EQ(wrapper::AnsiToUtf8("\xE9"), "\xC3\xA9");
}

}  // namespace
