// /log's path made full once, as Windows makes it: the folder test, the opens and what is said all mean the
// one path that every file call would have made of it.
#include "wrapper/report/LogPath.h"

#include <gtest/gtest.h>

#include "FakeProcessApi.h"
#include "WrapperRun.h"

namespace {

using fake::FakeProcessApi;
using wrapper_run::Calls;
using wrapper_run::RunFake;

// Where the record of a run goes, for each form of the path; the run is from C:\Work, D:'s current folder
// is D:\Runs, and the folders C:\Work, C:\Logs and D:\Runs exist.
TEST(LogPath, TheRecordGoesWhereWindowsSaysThePathGoes) {
    struct Case {
        const char* name;
        std::u16string given;
        std::u16string file;
        std::u16string looked;  // what the folder test looked at; empty: none
    };
    const Case cases[] = {
        // "C:" is the current folder of drive C, not its root.
        {"drive alone", u"C:", u"C:\\Work\\PC-0042.log", u"C:\\Work"},
        {"another drive alone", u"D:", u"D:\\Runs\\PC-0042.log", u"D:\\Runs"},
        {"drive-relative file", u"D:runs.log", u"D:\\Runs\\runs.log", u"D:\\Runs\\runs.log"},
        {"drive-relative folder", u"c:..\\Logs\\", u"C:\\Logs\\PC-0042.log", u""},
        {"relative file", u"runs.log", u"C:\\Work\\runs.log", u"C:\\Work\\runs.log"},
        {"rooted file", u"\\Logs\\runs.log", u"C:\\Logs\\runs.log", u"C:\\Logs\\runs.log"},
        // A trailing blank or period is no part of the name Windows opens: the folder is C:\Logs.
        {"a folder with a trailing blank", u"C:\\Logs ", u"C:\\Logs\\PC-0042.log", u"C:\\Logs"},
        {"a folder with trailing blanks and periods", u"C:\\Logs. .", u"C:\\Logs\\PC-0042.log", u"C:\\Logs"},
        {"a file with a trailing period", u"C:\\Logs\\runs.log.", u"C:\\Logs\\runs.log", u"C:\\Logs\\runs.log"},
        {"a folder named with a final dot", u"C:\\Logs\\.", u"C:\\Logs\\PC-0042.log", u"C:\\Logs"},
        {"up and back", u"C:\\Logs\\..\\Logs\\runs.log", u"C:\\Logs\\runs.log", u"C:\\Logs\\runs.log"},
        {"doubled separators", u"C:\\\\Logs//", u"C:\\Logs\\PC-0042.log", u""},
        // A path that ends in a separator as given names a folder: its blank stays, as Windows keeps it.
        {"a folder form with a blank", u"C:\\Logs \\", u"C:\\Logs \\PC-0042.log", u""},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.folders = {u"C:\\Work", u"C:\\Logs", u"D:\\Runs"};
        fp.driveFolders = {{u'D', u"D:\\Runs"}};
        fp.tool.stdOutWrites = {"Successful\r\n"};
        EXPECT_EQ(RunFake(fp, {u"/log", c.given}), 0) << c.name;
        EXPECT_EQ(fp.stdErr->bytes, "") << c.name;
        EXPECT_EQ(fp.files[c.file].bytes, "2026-12-20T05:35:12Z PC-0042 0 Successful\r\n") << c.name;
        std::vector<std::string> opened;
        for (const auto& [path, file] : fp.files) {
            if (!file.opens.empty()) opened.push_back(std::string(path.begin(), path.end()));
        }
        EXPECT_EQ(opened.size(), 1u) << c.name;
        const std::string looked(c.looked.begin(), c.looked.end());
        EXPECT_EQ(Calls(fp, "GetFileAttributesW"),
                  looked.empty() ? std::vector<std::string>{}
                                 : std::vector<std::string>{"GetFileAttributesW(\"" + looked + "\")"})
            << c.name;
        EXPECT_EQ(Calls(fp, "GetFullPathNameW").size(), 1u) << c.name;
    }
}

// The given path's last character decides the folder form; Windows' full path is what is opened.
TEST(LogPath, ResolveKeepsTheFolderFormAsGiven) {
    FakeProcessApi fp;
    const auto resolved = [](const std::u16string& given) {
        const wrapper::Result<wrapper::LogPath> path = wrapper::ResolveLogPath(given);
        EXPECT_TRUE(path);
        return path ? std::pair{path->full, path->namesFolder} : std::pair{std::u16string(), false};
    };
    EXPECT_EQ(resolved(u"C:\\Logs\\"), std::pair(std::u16string(u"C:\\Logs\\"), true));
    EXPECT_EQ(resolved(u"C:\\Logs/"), std::pair(std::u16string(u"C:\\Logs\\"), true));
    EXPECT_EQ(resolved(u"C:\\Logs"), std::pair(std::u16string(u"C:\\Logs"), false));
    EXPECT_EQ(resolved(u"C:\\Logs\\."), std::pair(std::u16string(u"C:\\Logs"), false));
    EXPECT_EQ(resolved(u"\\\\?\\C:\\Logs "), std::pair(std::u16string(u"\\\\?\\C:\\Logs "), false));
    EXPECT_EQ(Calls(fp, "GetFullPathNameW(\"C:\\Logs\\\", 32768)").size(), 1u);
}

// A path Windows cannot make full is a log that cannot be written: said, nothing opened, the run's status.
// One longer than any Windows path does not fit the buffer: the same.
TEST(LogPath, APathThatCannotBeResolvedIsSaid) {
    struct Case {
        std::u16string given;
        std::vector<fake::ProcessFailure> failures;
        std::string line;
    };
    const Case cases[] = {
        {u"C:\\Logs\\",
         {{"GetFullPathNameW", 0, 123}},
         "cannot resolve the log's path (GetFullPathNameW, Windows error 123)"},
        {u"C:\\" + std::u16string(40'000, u'a'),
         {},
         "cannot resolve the log's path (GetFullPathNameW, Windows error 122)"},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.failures = c.failures;
        fp.tool.stdOutWrites = {"Error: x\r\n"};
        EXPECT_EQ(RunFake(fp, {u"/log", c.given}), 1);
        EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + c.line + "\r\n");
        EXPECT_TRUE(Calls(fp, "CreateFileW").empty());
        EXPECT_TRUE(Calls(fp, "CreateMutexExW(Global\\ics-repair-log)").empty());
        EXPECT_EQ(fp.logThreadsStarted, 0u);
    }
}

// Windows' longest path fits, and a log folder of that length still takes the computer's file after it.
TEST(LogPath, TheLongestPathFitsWithTheComputersFile) {
    FakeProcessApi fp;
    const std::u16string folder = u"\\\\?\\C:\\" + std::u16string(32'759, u'a') + u"\\";
    ASSERT_EQ(folder.size(), 32'767u);
    fp.tool.stdOutWrites = {"Successful\r\n"};
    EXPECT_EQ(RunFake(fp, {u"/log", folder}), 0);
    EXPECT_EQ(fp.stdErr->bytes, "");
    EXPECT_EQ(fp.files[folder + u"PC-0042.log"].bytes, "2026-12-20T05:35:12Z PC-0042 0 Successful\r\n");
}

// The fake makes paths full as Windows does, so that the tests above mean something.
TEST(LogPath, TheFakeResolvesAsWindowsDoes) {
    FakeProcessApi fp;
    fp.driveFolders = {{u'E', u"E:\\Deep\\Er"}};
    const auto full = [](const std::u16string& path) {
        win::WCHAR buffer[512];
        const win::DWORD length = win::GetFullPathNameW(path.c_str(), 512, buffer, nullptr);
        return std::u16string(buffer, length);
    };
    EXPECT_EQ(full(u"C:"), u"C:\\Work");
    EXPECT_EQ(full(u"c:"), u"C:\\Work");
    EXPECT_EQ(full(u"D:"), u"D:\\");
    EXPECT_EQ(full(u"e:x"), u"E:\\Deep\\Er\\x");
    EXPECT_EQ(full(u"C:\\a\\b\\..\\..\\..\\c"), u"C:\\c");
    EXPECT_EQ(full(u"\\\\srv\\share\\..\\x "), u"\\\\srv\\share\\x");
    EXPECT_EQ(full(u"\\\\srv\\share"), u"\\\\srv\\share\\");
    EXPECT_EQ(full(u"C:\\logs\\ "), u"C:\\logs\\");
    win::WCHAR small[4];
    EXPECT_EQ(win::GetFullPathNameW(u"C:\\Logs", 4, small, nullptr), 8u);
}

}  // namespace
