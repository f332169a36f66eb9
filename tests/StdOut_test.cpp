#include "tool/rtl/StdOut.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "FakeWindows.h"

namespace {

struct StdOutTest : ::testing::Test {
    fake::FakeWindows fw;
    rtl::TStdOut out;

    void SetUp() override { out.SetAnsiCodePage(fw.ansiCP); }
    const fake::Device& Device() const { return *fw.stdOut; }
    void WriteLine(std::u16string_view text) {
        out.WriteText(text);
        out.WriteLineEnd();
    }
};

// Every kind of device gets the line at its end, in one write, and nothing before it.
TEST(StdOut, EveryDeviceGetsEachLineAtItsEnd) {
    struct Case {
        const char* name;
        win::DWORD type;
    };
    const Case cases[] = {
        {"console", win::FILE_TYPE_CHAR},
        {"disk file", win::FILE_TYPE_DISK},
        {"pipe", win::FILE_TYPE_PIPE},
    };
    for (const Case& c : cases) {
        fake::FakeWindows fw;
        fw.stdOut->type = c.type;
        rtl::TStdOut out;
        out.SetAnsiCodePage(1252);
        out.WriteText(u"Succ");
        out.WriteText(u"essful");
        EXPECT_TRUE(fw.stdOut->writeSizes.empty()) << c.name << ": nothing before the line end";
        out.WriteLineEnd();
        out.WriteText(u"x");
        out.WriteLineEnd();
        EXPECT_EQ(fw.stdOut->writeSizes, (std::vector<std::size_t>{12, 3})) << c.name;
        EXPECT_EQ(fw.stdOut->bytes, "Successful\r\nx\r\n") << c.name;
        EXPECT_EQ(fw.callCounts["GetStdHandle"], 1) << c.name << ": opened once";
        out.HandOver();
        EXPECT_EQ(fw.stdOut->writeSizes.size(), 2u) << c.name << ": nothing left to hand over";
    }
}

// The buffer is handed over when bytes fill its free room exactly or overflow it, and at the line end.
TEST(StdOut, BufferEdge) {
    struct Case {
        std::size_t textLength;
        std::vector<std::size_t> writes;
    };
    const Case cases[] = {
        {125, {127}},           // one byte short of full: only the line end hands it over
        {126, {128}},           // the line end fills it exactly
        {127, {128, 1}},        // the line end overflows by one
        {128, {128, 2}},        // the text alone fills it
        {300, {128, 128, 46}},  // two hand-overs inside one text
    };
    for (const Case& c : cases) {
        fake::FakeWindows fw;
        fw.stdOut->type = win::FILE_TYPE_DISK;
        rtl::TStdOut out;
        out.SetAnsiCodePage(1252);
        out.WriteText(std::u16string(c.textLength, u'a'));
        out.WriteLineEnd();
        EXPECT_EQ(fw.stdOut->writeSizes, c.writes) << c.textLength;
        EXPECT_EQ(fw.stdOut->bytes, std::string(c.textLength, 'a') + "\r\n") << c.textLength;
    }
}

TEST(StdOut, CodePageIsChosenOnceByTheDeviceKind) {
    struct Case {
        const char* name;
        win::DWORD type;
        win::UINT consoleCP;
        win::UINT expected;
    };
    const Case cases[] = {
        {"console", win::FILE_TYPE_CHAR, 866, 866},
        {"character device without a console", win::FILE_TYPE_CHAR, 0, 1251},
        {"disk file", win::FILE_TYPE_DISK, 866, 1251},
        {"pipe", win::FILE_TYPE_PIPE, 866, 1251},
    };
    for (const Case& c : cases) {
        fake::FakeWindows fw;
        fw.stdOut->type = c.type;
        fw.consoleOutputCP = c.consoleCP;
        rtl::TStdOut out;
        out.SetAnsiCodePage(1251);
        out.WriteText(u"\u041E\u0448\u0438\u0431\u043A\u0430");  // "Ошибка"
        out.WriteLineEnd();
        out.HandOver();
        const std::string expected =
            c.expected == 866 ? "\x8E\xE8\xA8\xA1\xAA\xA0\r\n" : "\xCE\xF8\xE8\xE1\xEA\xE0\r\n";
        EXPECT_EQ(fw.stdOut->bytes, expected) << c.name;
        const auto converts = fw.CallsExcept({"GetStdHandle", "GetFileType", "GetConsoleOutputCP", "WriteFile"});
        ASSERT_EQ(converts.size(), 1u) << c.name;
        EXPECT_EQ(converts[0].rfind("WideCharToMultiByte(" + std::to_string(c.expected) + ", 0, ", 0), 0u)
            << c.name << ": " << converts[0];
    }
}

// Until the ANSI code page is set, a file gets CP_ACP (0): the system's ANSI code page all the same.
TEST(StdOut, BeforeTheAnsiCodePageIsSetAFileGetsTheSystemsOne) {
    fake::FakeWindows fw;
    fw.ansiCP = 1251;
    fw.oemCP = 866;
    rtl::TStdOut out;
    out.WriteText(u"\u041E\u0448\u0438\u0431\u043A\u0430");  // "Ошибка"
    out.WriteLineEnd();
    EXPECT_EQ(fw.stdOut->bytes, "\xCE\xF8\xE8\xE1\xEA\xE0\r\n");
}

TEST_F(StdOutTest, ConversionUsesFlagsZeroAndNoDefaultCharacter) {
    WriteLine(u"Successful");
    EXPECT_EQ(fw.calls.at(2), R"(WideCharToMultiByte(1252, 0, "Successful", 10, null, null))");
}

TEST_F(StdOutTest, EmptyTextWritesNothingButOpens) {
    out.WriteText(u"");
    EXPECT_TRUE(out.IsOpen());
    EXPECT_EQ(fw.callCounts["WideCharToMultiByte"], 0);
}

TEST_F(StdOutTest, UnknownHandleFailsTheOpenWith105AndIsTriedAgain) {
    fw.stdOut.reset();
    WriteLine(u"Successful");
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(fw.callCounts["GetStdHandle"], 2) << "the text and the line end each try to open";
    EXPECT_EQ(out.TakeIOResult(), 105);
    EXPECT_EQ(out.TakeIOResult(), 0) << "the test clears it";

    fw.stdOut = fake::Device{};
    fw.stdOut->type = win::FILE_TYPE_CHAR;
    WriteLine(u"later");
    EXPECT_TRUE(out.IsOpen());
    EXPECT_EQ(fw.stdOut->bytes, "later\r\n");
    EXPECT_EQ(fw.callCounts["GetConsoleOutputCP"], 0) << "the code page was chosen at the first try";
    EXPECT_EQ(out.TakeIOResult(), 0);
}

TEST_F(StdOutTest, FailedHandOverEmptiesTheBufferKeepsTheCodeAndDropsTheRestOfTheText) {
    fw.stdOut->type = win::FILE_TYPE_PIPE;
    fw.stdOut->failWrites = win::ERROR_NO_DATA;
    fw.stdOut->failOnlyThatWrite = true;
    out.WriteText(std::u16string(200, u'a') + u"zzz");
    EXPECT_EQ(fw.stdOut->writeSizes, std::vector<std::size_t>{128});
    out.WriteText(u"next");
    out.WriteLineEnd();
    out.HandOver();
    EXPECT_EQ(fw.stdOut->bytes, "next\r\n") << "the failed bytes are not written again, the rest was dropped";
    EXPECT_EQ(out.TakeIOResult(), 232);
}

TEST(StdOut, FailedLineEndSetsThePendingResultOnEveryDevice) {
    for (const win::DWORD type : {win::FILE_TYPE_CHAR, win::FILE_TYPE_DISK, win::FILE_TYPE_PIPE}) {
        fake::FakeWindows fw;
        fw.stdOut->type = type;
        fw.stdOut->failWrites = win::ERROR_DISK_FULL;
        rtl::TStdOut out;
        out.SetAnsiCodePage(1252);
        out.WriteText(u"Successful");
        EXPECT_EQ(out.TakeIOResult(), 0) << type << ": not yet written";
        out.WriteLineEnd();
        EXPECT_EQ(out.TakeIOResult(), 112) << type;
        EXPECT_EQ(fw.stdOut->writeSizes, std::vector<std::size_t>{12}) << type;
        EXPECT_EQ(fw.stdOut->bytes, "") << type;
    }
}

// A write that takes fewer bytes than asked is followed by one for the rest, until the whole line is out;
// one that succeeds and takes nothing is a refused write, with ERROR_WRITE_FAULT: Windows gave no code.
TEST(StdOut, ShortWritesAreCompletedAndAWriteThatTakesNothingFails) {
    struct Case {
        std::size_t takesAtMost;
        std::string bytes;
        std::vector<std::size_t> writes;  // as asked
        std::int32_t ioResult;
    };
    const Case cases[] = {
        {5, "Successful\r\n", {12, 7, 2}, 0},
        {11, "Successful\r\n", {12, 1}, 0},
        {12, "Successful\r\n", {12}, 0},
        {0, "", {12}, 29},
    };
    for (const Case& c : cases) {
        fake::FakeWindows fw;
        fw.stdOut->type = win::FILE_TYPE_PIPE;
        fw.stdOut->takesAtMost = c.takesAtMost;
        rtl::TStdOut out;
        out.SetAnsiCodePage(1252);
        out.WriteText(u"Successful");
        out.WriteLineEnd();
        EXPECT_EQ(fw.stdOut->bytes, c.bytes) << c.takesAtMost;
        EXPECT_EQ(fw.stdOut->writeSizes, c.writes) << c.takesAtMost;
        EXPECT_EQ(out.TakeIOResult(), c.ioResult) << c.takesAtMost;
    }
}

// A short write inside a text that overflows the buffer: the text goes on after the buffer is out.
TEST(StdOut, ShortWriteOfAFullBufferStillWritesTheWholeText) {
    fake::FakeWindows fw;
    fw.stdOut->type = win::FILE_TYPE_DISK;
    fw.stdOut->takesAtMost = 100;
    rtl::TStdOut out;
    out.SetAnsiCodePage(1252);
    out.WriteText(std::u16string(300, u'a'));
    out.WriteLineEnd();
    EXPECT_EQ(fw.stdOut->bytes, std::string(300, 'a') + "\r\n");
    EXPECT_EQ(fw.stdOut->writeSizes, (std::vector<std::size_t>{128, 28, 128, 28, 46}));
    EXPECT_EQ(out.TakeIOResult(), 0);
}

TEST_F(StdOutTest, SuccessfulWriteLeavesAPendingResultAlone) {
    fw.stdOut->type = win::FILE_TYPE_CHAR;
    fw.stdOut->failWrites = win::ERROR_DISK_FULL;
    fw.stdOut->failOnlyThatWrite = true;
    WriteLine(u"one");
    WriteLine(u"two");
    EXPECT_EQ(fw.stdOut->bytes, "two\r\n");
    EXPECT_EQ(out.TakeIOResult(), 112);
}

// Text is converted 128 units at a time; a pair that would straddle the edge goes whole into the next slice.
TEST(StdOut, LongTextIsConvertedInSlicesThatKeepSurrogatePairsWhole) {
    struct Case {
        const char* name;
        std::size_t before;  // units ahead of the pair
        std::u16string pair;
        std::string utf8;
        std::size_t firstSlice;
    };
    const Case cases[] = {
        {"lowest high surrogate across the edge", 127, u"\U00010000", "\xF0\x90\x80\x80", 127},
        {"highest high surrogate across the edge", 127, u"\U0010FFFD", "\xF4\x8F\xBF\xBD", 127},
        {"a pair in the middle of the range", 127, u"\U0001F600", "\xF0\x9F\x98\x80", 127},
        {"highest high surrogate just inside the slice", 126, u"\U0010FFFD", "\xF4\x8F\xBF\xBD", 128},
        {"a unit just below the surrogates at the edge", 127, u"\uD7FF", "\xED\x9F\xBF", 128},
        {"the lowest low surrogate, alone at the edge, is no high one", 127, u"\xDC00", "\xED\xB0\x80", 128},
    };
    for (const Case& c : cases) {
        fake::FakeWindows fw;
        fw.stdOut->type = win::FILE_TYPE_PIPE;
        rtl::TStdOut out;
        out.SetAnsiCodePage(65001);
        out.WriteText(std::u16string(c.before, u'a') + c.pair + u"b");
        out.HandOver();
        EXPECT_EQ(fw.stdOut->bytes, std::string(c.before, 'a') + c.utf8 + "b") << c.name;
        const auto converts = fw.CallsExcept({"GetStdHandle", "GetFileType", "WriteFile"});
        ASSERT_EQ(converts.size(), 2u) << c.name;
        EXPECT_NE(converts[0].find(", " + std::to_string(c.firstSlice) + ", null, null)"), std::string::npos)
            << c.name << ": " << converts[0];
    }
}

// A text cut inside a pair (a bounded report is) ends in a lone high surrogate: converted with the rest, as
// the code page converts it, not held back for a pair that never comes.
TEST_F(StdOutTest, TextEndingInALoneHighSurrogateIsConvertedWithTheRest) {
    fw.stdOut->type = win::FILE_TYPE_PIPE;
    WriteLine(u"ab\xD800");
    EXPECT_EQ(Device().bytes, "ab?\r\n");
    EXPECT_EQ(out.TakeIOResult(), 0);
    EXPECT_EQ(fw.callCounts["WideCharToMultiByte"], 1);  // in one slice
}

// A line longer than the buffer on an output that cannot take it: the run goes on, and it ends. A hand-over
// that left the buffer full would repeat forever; the bound on the calls stops such a run.
TEST(StdOut, LineLongerThanTheBufferOnAFailingOutputEnds) {
    struct Case {
        const char* name;
        std::function<void(fake::FakeWindows&)> arrange;
        std::vector<std::size_t> writes;
        std::int32_t ioResult;
        int conversions;
    };
    const Case cases[] = {
        {"no standard output: nothing converted, nothing written", [](auto& fw) { fw.stdOut.reset(); }, {}, 105, 0},
        {"a pipe that refuses every write: the first full buffer, then the line end",
         [](auto& fw) {
             fw.stdOut->type = win::FILE_TYPE_PIPE;
             fw.stdOut->failWrites = win::ERROR_NO_DATA;
         },
         {128, 2},
         232,
         1},
        {"a device that takes nothing: the first full buffer fails, no slice after it, then the line end",
         [](auto& fw) { fw.stdOut->takesAtMost = 0; },
         {128, 2},
         29,
         1},
        {"a file that refuses every write after the first",
         [](auto& fw) {
             fw.stdOut->failWrites = win::ERROR_DISK_FULL;
             fw.stdOut->failFromWrite = 1;
         },
         {128, 128, 2},
         112,
         2},
    };
    constexpr std::size_t kCallBound = 64;
    for (const Case& c : cases) {
        fake::FakeWindows fw;
        c.arrange(fw);
        fw.onCall = [&fw](const std::string& name) {
            if (fw.calls.size() <= kCallBound) return;
            std::fprintf(stderr, "more than %zu calls, the last %s: the writing does not end\n", kCallBound,
                         name.c_str());
            std::abort();
        };
        rtl::TStdOut out;
        out.SetAnsiCodePage(1252);
        out.WriteText(std::u16string(300, u'L'));
        out.WriteLineEnd();
        const std::vector<std::size_t> writes = fw.stdOut ? fw.stdOut->writeSizes : std::vector<std::size_t>{};
        EXPECT_EQ(writes, c.writes) << c.name;
        EXPECT_EQ(fw.callCounts["WideCharToMultiByte"], c.conversions) << c.name;
        EXPECT_EQ(out.TakeIOResult(), c.ioResult) << c.name;
    }
}

// A failed conversion leaves its own error code pending; one that gives no code (0) still leaves one, 87,
// so that the line's I/O-result test sees the lost text.
TEST(StdOut, FailedConversionSetsThePendingResult) {
    struct Case {
        win::DWORD error;
        std::int32_t ioResult;
    };
    const Case cases[] = {{87, 87}, {0, 87}, {1113, 1113}, {122, 122}};
    for (const Case& c : cases) {
        fake::FakeWindows fw;
        fw.failures.push_back({"WideCharToMultiByte", 0, c.error});
        rtl::TStdOut out;
        out.SetAnsiCodePage(1252);
        out.WriteText(u"Successful");
        out.WriteLineEnd();
        out.HandOver();
        EXPECT_EQ(fw.stdOut->bytes, "\r\n") << c.error;
        EXPECT_EQ(out.TakeIOResult(), c.ioResult) << c.error;
    }
}

}  // namespace
