#include "fleet/LogFile.h"

#include <gtest/gtest.h>

#include "WrapperRun.h"

namespace {

using fake::FakeProcessApi;
using wrapper_run::Calls;
using wrapper_run::RunFake;

const std::string kRecord = "2026-12-20T05:35:12Z PC-0042 0 Successful\r\n";

// A folder gets one file per computer, named as the record names the computer; a file stays a file.
TEST(LogFile, AFolderGetsAFilePerComputer) {
    struct Case {
        const char* name;
        std::u16string logPath;
        std::u16string computer;
        std::u16string file;
    };
    const Case cases[] = {
        {"share ending in \\", u"\\\\fs\\ics-logs$\\", u"PC-0042", u"\\\\fs\\ics-logs$\\PC-0042.log"},
        {"existing folder", u"C:\\Logs", u"PC-0042", u"C:\\Logs\\PC-0042.log"},
        {"existing folder, forward slash", u"C:\\Logs/", u"PC-0042", u"C:\\Logs/PC-0042.log"},
        {"a file", u"C:\\Logs\\runs.log", u"PC-0042", u"C:\\Logs\\runs.log"},
        {"a file not there yet", u"C:\\Logs\\new.log", u"PC-0042", u"C:\\Logs\\new.log"},
        {"name with blanks and colons", u"C:\\Logs", u"PC 42:a", u"C:\\Logs\\PC_42_a.log"},
        {"Cyrillic name", u"C:\\Logs", u"\u041F\u041A", u"C:\\Logs\\\u041F\u041A.log"},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.folders = {u"C:\\Logs"};
        fp.files[u"C:\\Logs\\runs.log"] = {};
        fp.computerName = c.computer;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        EXPECT_EQ(RunFake(fp, {u"/log", c.logPath}), 0) << c.name;
        EXPECT_EQ(fp.stdErr->bytes, "") << c.name;
        ASSERT_EQ(fp.files.count(c.file), 1u) << c.name;
        EXPECT_EQ(fp.files[c.file].opens.size(), 1u) << c.name;
        EXPECT_NE(fp.files[c.file].bytes.find(" 0 Successful\r\n"), std::string::npos) << c.name;
    }
}

TEST(LogFile, AFolderRecordUsesTheRecordsName) {
    FakeProcessApi fp;
    fp.folders = {u"C:\\Logs"};
    fp.failures = {{"GetComputerNameW", 0, 5}};
    fp.tool.stdOutWrites = {"Successful\r\n"};
    EXPECT_EQ(RunFake(fp, {u"/log", u"C:\\Logs"}), 0);
    EXPECT_EQ(fp.files[u"C:\\Logs\\-.log"].bytes, "2026-12-20T05:35:12Z - 0 Successful\r\n");
}

TEST(LogFile, AMissingFolderIsSaidAtOnce) {
    FakeProcessApi fp;
    fp.failures = {{"CreateFileW", 0, 3}};
    fp.tool.stdOutWrites = {"Successful\r\n"};
    EXPECT_EQ(RunFake(fp, {u"/log", u"\\\\fs\\missing\\"}), 0);
    EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: cannot open the log file (CreateFileW, Windows error 3)\r\n");
    EXPECT_EQ(Calls(fp, "CreateFileW").size(), 1u);
    EXPECT_TRUE(Calls(fp, "Sleep(250)").empty());
}

// A log held by another program without write sharing (32) or with a lock (33) is waited for, every 250 ms
// for 10 s at most; any other failure is said at once.
TEST(LogFile, ALockedLogIsWaitedForTenSecondsAtMost) {
    struct Case {
        const char* name;
        win::process::ULONGLONG heldFor;
        win::process::DWORD heldWith;
        bool written;
        std::size_t opens;  // CreateFileW calls
    };
    const Case cases[] = {
        {"not held", 0, 32, true, 1},
        {"held 3 s, sharing", 3'000, 32, true, 13},
        {"held 3 s, lock", 3'000, 33, true, 13},
        {"held 10 s", 10'000, 32, true, 41},
        {"held 10.1 s", 10'100, 32, false, 41},
        {"held for ever", 3'600'000, 33, false, 41},
        {"access denied", 3'600'000, 5, false, 1},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        const std::u16string log = u"C:\\Logs\\runs.log";
        fp.tool.stdOutWrites = {"Successful\r\n"};
        fp.files[log].heldUntil = fp.now + c.heldFor;
        fp.files[log].heldWith = c.heldWith;
        const win::process::ULONGLONG start = fp.now;
        EXPECT_EQ(RunFake(fp, {u"/log", log}), 0) << c.name;
        EXPECT_EQ(Calls(fp, "CreateFileW").size(), c.opens) << c.name;
        EXPECT_EQ(Calls(fp, "Sleep(250)").size(), c.opens - 1) << c.name;
        EXPECT_LE(fp.now - start, 10'000u) << c.name;
        if (c.written) {
            EXPECT_EQ(fp.files[log].bytes, kRecord) << c.name;
            EXPECT_EQ(fp.stdErr->bytes, "") << c.name;
        } else {
            EXPECT_EQ(fp.files[log].bytes, "") << c.name;
            EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: cannot open the log file (CreateFileW, Windows error " +
                                            std::to_string(c.heldWith) + ")\r\n")
                << c.name;
        }
    }
}

}  // namespace
