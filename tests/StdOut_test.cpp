#include "rtl/StdOut.h"

#include <gtest/gtest.h>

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

TEST_F(StdOutTest, SuccessfulWriteLeavesAPendingResultAlone) {
    fw.stdOut->type = win::FILE_TYPE_CHAR;
    fw.stdOut->failWrites = win::ERROR_DISK_FULL;
    fw.stdOut->failOnlyThatWrite = true;
    WriteLine(u"one");
    WriteLine(u"two");
    EXPECT_EQ(fw.stdOut->bytes, "two\r\n");
    EXPECT_EQ(out.TakeIOResult(), 112);
}

TEST_F(StdOutTest, LongTextIsConvertedInSlicesThatKeepSurrogatePairsWhole) {
    fw.stdOut->type = win::FILE_TYPE_PIPE;
    out.SetAnsiCodePage(65001);
    std::u16string text(127, u'a');
    text += u"\U0001F600";  // a surrogate pair across the first slice's edge
    text += u"b";
    out.WriteText(text);
    out.HandOver();
    EXPECT_EQ(fw.stdOut->bytes, std::string(127, 'a') + "\xF0\x9F\x98\x80" + "b");
}

TEST_F(StdOutTest, FailedConversionSetsThePendingResult) {
    fw.failures.push_back({"WideCharToMultiByte", 0, 87});
    WriteLine(u"Successful");
    out.HandOver();
    EXPECT_EQ(fw.stdOut->bytes, "\r\n");
    EXPECT_EQ(out.TakeIOResult(), 87);
}

}  // namespace
