#include "wrapper/report/LogFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "WrapperRun.h"
#include "wrapper/base/StdErr.h"
#include "wrapper/report/LogPath.h"

namespace {

using fake::FakeProcessApi;
using wrapper_run::Calls;
using wrapper_run::RunFake;

const std::string kRecord = "2026-12-20T05:35:12Z PC-0042 0 Successful\r\n";

enum class Ending { Written, Failed, Refused };

// AppendRecord, its failure said on standard error as the run says it.
Ending Append(const std::u16string& logPath, int status, std::string_view report) {
    wrapper::EndClock end(wrapper::kRecordMs, {});
    const wrapper::LogWrite write = wrapper::AppendRecord(logPath, status, report, end);
    if (!write.failure) return Ending::Written;
    wrapper::Say(*write.failure);
    return write.refused.empty() ? Ending::Failed : Ending::Refused;
}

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
        // Windows makes the '/' a '\\', as every file call would.
        {"existing folder, forward slash", u"C:\\Logs/", u"PC-0042", u"C:\\Logs\\PC-0042.log"},
        {"a file", u"C:\\Logs\\runs.log", u"PC-0042", u"C:\\Logs\\runs.log"},
        {"a file not there yet", u"C:\\Logs\\new.log", u"PC-0042", u"C:\\Logs\\new.log"},
        {"name with blanks and colons", u"C:\\Logs", u"PC 42:a", u"C:\\Logs\\PC_42_a.log"},
        {"Cyrillic name", u"C:\\Logs", u"\u041F\u041A", u"C:\\Logs\\\u041F\u041A.log"},
        // A device name would write to the device: the file gets a '_' before it.
        {"device name", u"C:\\Logs", u"CON", u"C:\\Logs\\_CON.log"},
        {"device name, lower case", u"C:\\Logs\\", u"lpt9", u"C:\\Logs\\_lpt9.log"},
        {"C1 control and line separator", u"C:\\Logs", u"PC\u0085A\u2028B\u2029C", u"C:\\Logs\\PC_A_B_C.log"},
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

// A computer whose name cannot be read is said, and goes by its MachineGuid (read-only, the 64-bit view):
// such machines never share a file, and the record's name says the name could not be read. Without the
// GUID too, both are said.
TEST(LogFile, AComputerWithoutItsNameGoesByItsMachineGuid) {
    const std::u16string kKey = u"SOFTWARE\\Microsoft\\Cryptography";
    const auto text = [](std::u16string_view value) {
        return fake::RegistryValue{
            win::REG_SZ, std::string(reinterpret_cast<const char*>(value.data()), value.size() * sizeof(char16_t))};
    };
    const std::string noName =
        "ics-repair-run: cannot read the computer's name (GetComputerNameExW, Windows error 234)\r\n";
    const std::string empty =
        "ics-repair-run: cannot read the computer's name (GetComputerNameExW, Windows error 13)\r\n";
    const std::string noGuid = "ics-repair-run: cannot read the MachineGuid ";
    struct Case {
        const char* name;
        std::optional<fake::RegistryValue> guid;
        std::vector<fake::ProcessFailure> failures;
        std::string field;
        std::string said;
        std::u16string computer = u"PC-0042";  // a name given but that GetComputerNameExW fails
    };
    const Case cases[] = {
        {"one machine",
         text(u"5b2c3f1e-0d4a-4e4b-9a57-1f0c2d3e4a5b"),
         {},
         "name-unreadable-5b2c3f1e-0d4a-4e4b-9a57-1f0c2d3e4a5b",
         ""},
        {"another",
         text(std::u16string(u"0e9a8b7c-6d5e-4f3a-2b1c-0d9e8f7a6b5c\0", 37)),
         {},
         "name-unreadable-0e9a8b7c-6d5e-4f3a-2b1c-0d9e8f7a6b5c",
         ""},
        {"no key", std::nullopt, {}, "name-unreadable", noGuid + "(RegOpenKeyExW, Windows error 2)\r\n"},
        {"not a string", fake::Dword(7), {}, "name-unreadable", noGuid + "(RegQueryValueExW, Windows error 13)\r\n"},
        {"a read that fails",
         text(u"x"),
         {{"RegQueryValueExW", 0, 5}},
         "name-unreadable",
         noGuid + "(RegQueryValueExW, Windows error 5)\r\n"},
        {"an empty name", text(u"5b2c3f1e"), {}, "name-unreadable-5b2c3f1e", "", u""},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.folders = {u"C:\\Logs"};
        fp.failures = c.failures;
        fp.computerName = c.computer;
        if (!c.computer.empty()) fp.failures.push_back({"GetComputerNameExW", 0, 234});
        if (c.guid) fp.machine.registry[kKey][u"MachineGuid"] = *c.guid;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        EXPECT_EQ(RunFake(fp, {u"/log", u"C:\\Logs"}), 0) << c.name;
        EXPECT_EQ(fp.stdErr->bytes, (c.computer.empty() ? empty : noName) + c.said) << c.name;
        EXPECT_EQ(fp.files[u"C:\\Logs\\" + std::u16string(c.field.begin(), c.field.end()) + u".log"].bytes,
                  "2026-12-20T05:35:12Z " + c.field + " 0 Successful\r\n")
            << c.name;
        EXPECT_EQ(fp.files.size(), 1u) << c.name;
        const std::vector<fake::AccessRequest> opened = {
            {"RegOpenKeyExW", win::KEY_QUERY_VALUE | win::KEY_WOW64_64KEY}};
        EXPECT_EQ(fp.machine.accessRequests, opened) << c.name;
    }
}

TEST(LogFile, AMissingFolderIsSaidAtOnce) {
    FakeProcessApi fp;
    fp.failures = {{"CreateFileW", 0, 3}};
    fp.tool.stdOutWrites = {"Successful\r\n"};
    EXPECT_EQ(RunFake(fp, {u"/log", u"\\\\fs\\missing\\"}), 0);
    EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: cannot open the log file (CreateFileW, Windows error 3)\r\n");
    // The folder, looked at first, is not there; then the file's open says why.
    EXPECT_EQ(Calls(fp, "CreateFileW").size(), 2u);
    EXPECT_TRUE(Calls(fp, "Sleep(250)").empty());
}

// A log held by another program without write sharing (32) or with a lock (33) is waited for, every 250 ms
// for 10 s at most; any other failure is said at once.
TEST(LogFile, ALockedLogIsWaitedForTenSecondsAtMost) {
    struct Case {
        const char* name;
        win::ULONGLONG heldFor;
        win::DWORD heldWith;
        bool written;
        std::size_t tries;  // opens tried, one every 250 ms
        std::size_t opens;  // CreateFileW calls: an access denied is tried again append only
    };
    const Case cases[] = {
        {"not held", 0, 32, true, 1, 1},
        {"held 3 s, sharing", 3'000, 32, true, 13, 13},
        {"held 3 s, lock", 3'000, 33, true, 13, 13},
        {"held 10 s", 10'000, 32, true, 41, 41},
        {"held 10.1 s", 10'100, 32, false, 41, 41},
        {"held for ever", 3'600'000, 33, false, 41, 41},
        {"access denied", 3'600'000, 5, false, 1, 2},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        const std::u16string log = u"C:\\Logs\\runs.log";
        fp.tool.stdOutWrites = {"Successful\r\n"};
        fp.files[log].heldUntil = fp.now + c.heldFor;
        fp.files[log].heldWith = c.heldWith;
        const win::ULONGLONG start = fp.now;
        EXPECT_EQ(RunFake(fp, {u"/log", log}), 0) << c.name;
        EXPECT_EQ(Calls(fp, "CreateFileW").size(), c.opens) << c.name;
        EXPECT_EQ(Calls(fp, "Sleep(250)").size(), c.tries - 1) << c.name;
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

// A record begins on a line of its own whatever the log ends in: a torn write or an editor's last line
// gets its line end first, in the record's one write.
TEST(LogFile, ARecordBeginsOnALineOfItsOwn) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;  // what comes before the record
    };
    const Case cases[] = {
        {"new log", "", ""},
        {"whole records", "a\r\n", "a\r\n"},
        {"torn record", "2026-12-20T12:42:51Z VM 0 Success", "2026-12-20T12:42:51Z VM 0 Success\r\n"},
        {"one byte", "x", "x\r\n"},
        {"torn inside the line end", "a\r", "a\r\n"},
        {"an editor's line end", "a\n", "a\n"},
        {"a lone CR LF", "\r\n", "\r\n"},
        {"a tab, below LF", "a\t", "a\t\r\n"},
        {"a non-ASCII letter, a byte above 0x7F", "caf\xC3\xA9", "caf\xC3\xA9\r\n"},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        const std::u16string log = u"C:\\Logs\\runs.log";
        if (!c.before.empty()) fp.files[log].bytes = c.before;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        EXPECT_EQ(RunFake(fp, {u"/log", log}), 0) << c.name;
        EXPECT_EQ(fp.files[log].bytes, c.after + kRecord) << c.name;
        EXPECT_EQ(fp.files[log].writeSizes, std::vector<std::size_t>{c.after.size() - c.before.size() + kRecord.size()})
            << c.name;
        EXPECT_EQ(fp.stdErr->bytes, "") << c.name;
    }
}

// The longest record a run can make keeps its own line end also after the line end a torn log gets first.
TEST(LogFile, TheLongestRecordAfterATornLogEndsItsLine) {
    FakeProcessApi fp;
    const std::u16string log = u"C:\\Logs\\runs.log";
    fp.files[log].bytes = "torn";
    ASSERT_EQ(Append(log, 2, std::string(20'000, 'y')), Ending::Written);
    const std::string& bytes = fp.files[log].bytes;
    ASSERT_EQ(bytes.size(), std::string("torn\r\n").size() + record::kMaxLine);
    EXPECT_TRUE(bytes.starts_with("torn\r\n2026-12-20T05:35:12Z PC-0042 2 yyy"));
    EXPECT_TRUE(bytes.ends_with("yyy\r\n"));
    EXPECT_EQ(fp.stdErr->bytes, "");
}

// Where the log's security grants no read, the open falls back to append only and the record is written as
// it is; every open appends only (no FILE_WRITE_DATA: every write goes to the end), and opens a link as
// itself.
TEST(LogFile, WithoutReadAccessTheRecordIsWrittenAsItIs) {
    for (const bool readDenied : {false, true}) {
        FakeProcessApi fp;
        const std::u16string log = u"C:\\Logs\\runs.log";
        fp.files[log].bytes = "torn";
        fp.readDenied = readDenied;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        EXPECT_EQ(RunFake(fp, {u"/log", log}), 0);
        EXPECT_EQ(fp.files[log].bytes, (readDenied ? "torn" : "torn\r\n") + kRecord) << readDenied;
        EXPECT_EQ(fp.stdErr->bytes, "");
        const std::vector<fake::File::Open>& opens = fp.files[log].opens;
        // The open asks for read access first; refused that, it asks again for no more than the guide grants.
        EXPECT_EQ(Calls(fp, "CreateFileW").size(), readDenied ? 2u : 1u);
        ASSERT_EQ(opens.size(), 1u);
        constexpr win::DWORD kAppend = win::FILE_APPEND_DATA | win::FILE_READ_ATTRIBUTES | win::SYNCHRONIZE;
        EXPECT_EQ(opens[0].access, readDenied ? kAppend : kAppend | win::FILE_READ_DATA);
        for (const fake::File::Open& open : opens) {
            EXPECT_EQ(open.access & win::FILE_WRITE_DATA, 0u);
            EXPECT_EQ(open.flags, win::FILE_ATTRIBUTE_NORMAL | win::FILE_FLAG_OPEN_REPARSE_POINT);
        }
        EXPECT_EQ(Calls(fp, "ReadFile(file").size(), readDenied ? 0u : 1u);
    }
}

TEST(LogFile, AFailedReadLeavesTheRecordAsItIs) {
    FakeProcessApi fp;
    const std::u16string log = u"C:\\Logs\\runs.log";
    fp.files[log].bytes = "torn";
    fp.failures = {{"ReadFile log", 0, 33}};
    fp.tool.stdOutWrites = {"Successful\r\n"};
    EXPECT_EQ(RunFake(fp, {u"/log", log}), 0);
    EXPECT_EQ(fp.files[log].bytes, "torn" + kRecord);
}

// A log cut by another program after it was looked at: a read that gets fewer bytes than the end it asked
// for has not seen how the log ends, and adds nothing.
TEST(LogFile, AReadThatComesUpShortLeavesTheRecordAsItIs) {
    struct Case {
        const char* name;
        std::string bytes;
        std::uint64_t lookedSize;
    };
    const Case cases[] = {
        {"one of the two bytes", "tor", 4},
        {"none of them", "to", 4},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        const std::u16string log = u"C:\\Logs\\runs.log";
        fp.files[log].bytes = c.bytes;
        fp.files[log].lookedSize = c.lookedSize;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        EXPECT_EQ(RunFake(fp, {u"/log", log}), 0) << c.name;
        EXPECT_EQ(Calls(fp, "ReadFile(file").size(), 1u) << c.name;
        EXPECT_EQ(fp.files[log].bytes, c.bytes + kRecord) << c.name;
    }
}

// The last byte of a log past 2 GiB and past 4 GiB, or of one of exactly 4 GiB, is read where it is: the
// size and the read's offset carry their high 32 bits.
TEST(LogFile, ALargeLogsEndIsReadWhereItIs) {
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    for (const std::uint64_t before :
         {2 * kGiB - 3, 2 * kGiB, 4 * kGiB - 4, 4 * kGiB - 3, 4 * kGiB - 1, 4 * kGiB, 9 * kGiB + 7}) {
        for (const auto& [end, lineEnd] :
             {std::pair<std::string, std::string>{"torn", "\r\n"}, {"whole\r\n", ""}, {"torn\r", "\n"}}) {
            FakeProcessApi fp;
            const std::u16string log = u"C:\\Logs\\runs.log";
            fp.files[log].bytesBefore = before;
            fp.files[log].bytes = end;
            fp.tool.stdOutWrites = {"Successful\r\n"};
            EXPECT_EQ(RunFake(fp, {u"/log", log}), 0);
            EXPECT_EQ(fp.files[log].bytes, end + lineEnd + kRecord) << before << " " << end;
            EXPECT_EQ(fp.stdErr->bytes, "");
        }
    }
}

// A log that another program holds while the log's security grants no read: the append-only open meets the
// sharing violation, and it is that error (not the access denied before it) that is waited on and said.
TEST(LogFile, AnAppendOnlyLogHeldByAnotherProgramIsWaitedFor) {
    struct Case {
        const char* name;
        win::ULONGLONG heldFor;
        bool written;
    };
    const Case cases[] = {
        {"held 3 s", 3'000, true},
        {"held for ever", 3'600'000, false},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        const std::u16string log = u"C:\\Logs\\runs.log";
        fp.readDenied = true;
        fp.files[log].bytes = "torn";
        fp.files[log].heldUntil = fp.now + c.heldFor;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        EXPECT_EQ(RunFake(fp, {u"/log", log}), 0) << c.name;
        EXPECT_EQ(Calls(fp, "Sleep(250)").size(), c.written ? 12u : 40u) << c.name;
        EXPECT_EQ(Calls(fp, "CreateFileW").size(), c.written ? 26u : 82u) << c.name;
        EXPECT_EQ(fp.files[log].bytes, c.written ? "torn" + kRecord : "torn") << c.name;
        EXPECT_EQ(fp.stdErr->bytes,
                  c.written ? "" : "ics-repair-run: cannot open the log file (CreateFileW, Windows error 32)\r\n")
            << c.name;
    }
}

// A log file with a second name (a hard link) may be any file of its volume: whoever may write the log folder
// can make one. Refused as a link is: nothing written, said, and the caller told; one name is written.
TEST(LogFile, ALogFileWithASecondNameIsRefused) {
    const std::string kLine =
        "ics-repair-run: the log file has more than one name (a hard link): no record is written\r\n";
    for (const std::u16string& logPath : {std::u16string(u"C:\\Temp\\runs.log"), std::u16string(u"C:\\Temp\\")}) {
        const std::u16string file = logPath.back() == u'\\' ? logPath + u"PC-0042.log" : logPath;
        for (const win::DWORD names : {1u, 2u, 5u}) {
            FakeProcessApi fp;
            fp.folders = {u"C:\\Temp"};
            fp.files[file].bytes = "[boot]\r\n";
            fp.files[file].names = names;
            EXPECT_EQ(Append(logPath, 0, "Successful\r\n"), names == 1 ? Ending::Written : Ending::Refused) << names;
            EXPECT_EQ(fp.files[file].bytes, names == 1 ? "[boot]\r\n" + kRecord : "[boot]\r\n") << names;
            EXPECT_EQ(fp.stdErr->bytes, names == 1 ? "" : kLine) << names;
            EXPECT_EQ(Calls(fp, "ReadFile(file").size(), names == 1 ? 1u : 0u) << names;
            EXPECT_EQ(fp.Problems(), std::vector<std::string>{}) << names;
        }
    }
}

// The name is the machine's own, not a cluster's: nodes never share a file.
TEST(LogFile, TheNameIsTheMachinesOwn) {
    FakeProcessApi fp;
    fp.folders = {u"C:\\Logs"};
    fp.computerName = u"NODE-1";
    fp.clusterName = u"CLUSTER-7";
    fp.tool.stdOutWrites = {"Successful\r\n"};
    EXPECT_EQ(RunFake(fp, {u"/log", u"C:\\Logs\\"}), 0);
    EXPECT_EQ(fp.files[u"C:\\Logs\\NODE-1.log"].bytes, "2026-12-20T05:35:12Z NODE-1 0 Successful\r\n");
    EXPECT_EQ(Calls(fp, "GetComputerNameExW"), std::vector<std::string>{"GetComputerNameExW(4, 256)"});
}

TEST(LogFile, ADeviceNameGetsAFileNameThatIsNoDevice) {
    struct Case {
        std::u16string computer;
        std::u16string file;
    };
    const Case cases[] = {
        {u"CON", u"_CON.log"},
        {u"prn", u"_prn.log"},
        {u"Aux", u"_Aux.log"},
        {u"aux", u"_aux.log"},
        {u"NUL", u"_NUL.log"},
        {u"COM1", u"_COM1.log"},
        {u"com9", u"_com9.log"},
        {u"LPT1", u"_LPT1.log"},
        {u"LPT9", u"_LPT9.log"},
        {u"COM\u00B9", u"_COM\u00B9.log"},
        {u"LPT\u00B3", u"_LPT\u00B3.log"},
        {u"NUL.x", u"_NUL.x.log"},
        {u"COM0", u"_COM0.log"},
        {u"lpt0", u"_lpt0.log"},
        {u"LPT0.txt", u"_LPT0.txt.log"},
        {u"COM10", u"COM10.log"},
        {u"LPT", u"LPT.log"},
        {u"CONSOLE", u"CONSOLE.log"},
        {u"AUX1", u"AUX1.log"},
        {u"XCON", u"XCON.log"},
        {u"WEB1", u"WEB1.log"},
        {u"COM\u00B4", u"COM\u00B4.log"},
        {u"_CON", u"__CON.log"},  // not "_CON.log", CON's file
        {u"__com1", u"___com1.log"},
        {u"", u"-.log"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrapper::TargetFor({u"C:\\Logs\\", true}, c.computer).file, u"C:\\Logs\\" + c.file);
    }
}

// The record is written under the log's own lock, in every mode: taken before the log is opened, released
// after the write. Another record being written is waited for, at most 5 s; a lock that cannot be taken
// is said, and the record is written all the same.
TEST(LogFile, TheRecordIsWrittenUnderTheLogsLock) {
    for (const std::u16string mode : {u"", u"/check", u"/ifneeded"}) {
        FakeProcessApi fp;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        std::vector<std::u16string> arguments = {u"/log", u"C:\\Logs\\runs.log"};
        if (!mode.empty()) arguments.push_back(mode);
        RunFake(fp, arguments);
        EXPECT_EQ(fp.logLock.holds, 1);
        EXPECT_EQ(fp.logLock.writesHeld, std::vector<bool>{true});
        const auto at = [&](const std::string& call) {
            return std::find_if(fp.calls.begin(), fp.calls.end(),
                                [&](const std::string& made) { return made.rfind(call, 0) == 0; });
        };
        EXPECT_LT(at("CreateMutexExW(Global\\ics-repair-log)"), at("CreateFileW(\"C:\\Logs\\runs.log\")"));
        // With the console's event but in /check, which takes no signals.
        const std::string lockWait = mode == u"/check" ? "WaitForMultipleObjects(1" : "WaitForMultipleObjects(2";
        EXPECT_LT(at(lockWait + ", log mutex copy, 5000)"), at("CreateFileW(\"C:\\Logs\\runs.log\")"));
        EXPECT_LT(at("WriteFile(file copy, "), at("ReleaseMutex(log mutex copy)"));
        EXPECT_LT(at("ReleaseMutex(log mutex copy)"), at("CloseHandle(log mutex copy)"));
        EXPECT_NE(at("CloseHandle(log mutex copy)"), fp.calls.end());
    }
    FakeProcessApi fp;
    fp.tool.stdOutWrites = {"Successful\r\n"};
    RunFake(fp, {});
    EXPECT_EQ(fp.logLock.creates, 0) << "no log, no lock";
}

TEST(LogFile, ALogLockThatCannotBeTakenCostsNoRecord) {
    struct Case {
        const char* name;
        std::optional<win::ULONGLONG> heldFor;
        std::vector<fake::ProcessFailure> failures;
        std::string stdErr;
        bool heldAtWrite;
        win::ULONGLONG waited;
        bool abandoned = false;  // the run that held it ended without releasing it
    };
    const Case cases[] = {
        {"held 2 s", 2'000, {}, "", true, 2'000},
        {"abandoned by a run that ended holding it: taken", 2'000, {}, "", true, 2'000, true},
        {"held 5 s", 5'000, {}, "", true, 5'000},
        {"held 5.001 s",
         5'001,
         {},
         "another record was still being written after 5 s, this one is written without the log's lock",
         false,
         5'000},
        {"create refused",
         std::nullopt,
         {{"CreateMutexExW log", 0, 5}},
         "cannot take the log's lock, the record is written without it (CreateMutexExW, Windows error 5)",
         false,
         0},
        {"wait failed",
         std::nullopt,
         {{"WaitForMultipleObjects log", 0, 6}},
         "cannot take the log's lock, the record is written without it (WaitForMultipleObjects, Windows error 6)",
         false,
         0},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        const std::u16string log = u"C:\\Logs\\runs.log";
        fp.failures = c.failures;
        if (c.heldFor) fp.logLock.otherHoldsUntil = fp.now + *c.heldFor;
        fp.logLock.abandoned = c.abandoned;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        std::optional<win::ULONGLONG> before;
        fp.onToolRun = [&](FakeProcessApi& f, int) { before = f.now; };
        EXPECT_EQ(RunFake(fp, {u"/log", log}), 0) << c.name;
        EXPECT_EQ(fp.files[log].bytes, kRecord) << c.name;
        EXPECT_EQ(fp.stdErr->bytes, c.stdErr.empty() ? "" : "ics-repair-run: " + c.stdErr + "\r\n") << c.name;
        EXPECT_EQ(fp.logLock.writesHeld, std::vector<bool>{c.heldAtWrite}) << c.name;
        ASSERT_TRUE(before.has_value());
        EXPECT_EQ(fp.now - *before, c.waited) << c.name;
    }
}

// A log folder or file that is a reparse point (a junction, a symbolic link) is refused: said on standard
// error, nothing written anywhere, the caller told (the run then ends with status 2).
TEST(LogFile, AReparsePointIsRefused) {
    const std::string kFolderLine =
        "ics-repair-run: the log folder is a reparse point (a junction or a link): no record is written\r\n";
    const std::string kFileLine = "ics-repair-run: the log file is a reparse point (a link): no record is written\r\n";
    struct Case {
        const char* name;
        std::u16string logPath;
        std::map<std::u16string, std::u16string> links;
        std::vector<fake::ProcessFailure> failures;
        std::string stdErr;
        bool madeLinkAtOpen = false;  // the folder made a junction in place while the file is opened
    };
    const Case cases[] = {
        {"folder form, a junction", u"C:\\Temp\\logs\\", {{u"C:\\Temp\\logs", u"C:\\Windows"}}, {}, kFolderLine},
        {"an existing folder, a junction", u"C:\\Temp\\logs", {{u"C:\\Temp\\logs", u"C:\\Windows"}}, {}, kFolderLine},
        {"the computer's file, a link",
         u"C:\\Temp\\logs\\",
         {{u"C:\\Temp\\logs\\PC-0042.log", u"C:\\Windows\\win.ini"}},
         {},
         kFileLine},
        {"a log file, a link",
         u"C:\\Temp\\runs.log",
         {{u"C:\\Temp\\runs.log", u"C:\\Windows\\win.ini"}},
         {},
         kFileLine},
        // Not there at the first look, a junction once the file is open: looked at again, refused.
        {"a folder made a junction meanwhile",
         u"C:\\Temp\\logs\\",
         {{u"C:\\Temp\\logs", u"C:\\Windows"}},
         {{"CreateFileW", 1, 2}},
         kFolderLine},
        // There and no link at the first look; made one in place (it was empty) as the file is opened.
        {"an empty folder made a junction in place", u"C:\\Temp\\logs\\", {}, {}, kFolderLine, true},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.folders = {u"C:\\Temp", u"C:\\Temp\\logs", u"C:\\Windows"};
        fp.files[u"C:\\Windows\\win.ini"].bytes = "[fonts]\r\n";
        fp.links = c.links;
        if (c.links.count(u"C:\\Temp\\logs") != 0) fp.folders.erase(u"C:\\Temp\\logs");
        fp.failures = c.failures;
        if (c.madeLinkAtOpen) {
            fp.onFileOpen = [](FakeProcessApi& f, const std::u16string&) {
                f.links[u"C:\\Temp\\logs"] = u"C:\\Windows";
            };
        }
        EXPECT_EQ(Append(c.logPath, 0, "Successful\r\n"), Ending::Refused) << c.name;
        EXPECT_EQ(fp.stdErr->bytes, c.stdErr) << c.name;
        EXPECT_TRUE(Calls(fp, "WriteFile(file").empty()) << c.name;
        EXPECT_EQ(fp.files[u"C:\\Windows\\win.ini"].bytes, "[fonts]\r\n") << c.name;
        for (const auto& [path, file] : fp.files) EXPECT_EQ(file.writeSizes.size(), 0u) << c.name;
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{}) << c.name;
    }
    // The same folder and file, not links: written, and the caller told so.
    FakeProcessApi fp;
    fp.folders = {u"C:\\Temp", u"C:\\Temp\\logs"};
    EXPECT_EQ(Append(u"C:\\Temp\\logs\\", 0, "Successful\r\n"), Ending::Written);
    EXPECT_EQ(fp.files[u"C:\\Temp\\logs\\PC-0042.log"].bytes, kRecord);
    // The folder is opened as itself, and held so that it cannot be renamed or deleted meanwhile.
    ASSERT_EQ(fp.folderOpens.size(), 1u);
    EXPECT_EQ(fp.folderOpens[0].access, win::FILE_READ_ATTRIBUTES);
    EXPECT_EQ(fp.folderOpens[0].share, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE);
    EXPECT_EQ(fp.folderOpens[0].disposition, win::OPEN_EXISTING);
    EXPECT_EQ(fp.folderOpens[0].flags, win::FILE_FLAG_BACKUP_SEMANTICS | win::FILE_FLAG_OPEN_REPARSE_POINT);
    const auto held = std::find(fp.calls.begin(), fp.calls.end(), "CloseHandle(folder copy)");
    const auto written = std::find_if(fp.calls.begin(), fp.calls.end(),
                                      [](const std::string& call) { return call.rfind("WriteFile(file", 0) == 0; });
    EXPECT_LT(written, held);
    // A folder that cannot be looked at is a log that cannot be opened: said, nothing written, no status 2.
    fp.failures = {{"CreateFileW", 0, 5}};
    EXPECT_EQ(Append(u"C:\\Temp\\logs\\", 0, "x"), Ending::Failed);
    EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: cannot open the log folder (CreateFileW, Windows error 5)\r\n");
    fp.stdErr->bytes.clear();
    fp.failures = {{"GetFileInformationByHandle", 0, 5}};
    EXPECT_EQ(Append(u"C:\\Temp\\logs\\", 0, "x"), Ending::Failed);
    EXPECT_EQ(fp.stdErr->bytes,
              "ics-repair-run: cannot look at the log folder (GetFileInformationByHandle, Windows error 5)\r\n");
    EXPECT_EQ(fp.files[u"C:\\Temp\\logs\\PC-0042.log"].bytes, kRecord);
    fp.failures.clear();
    // A folder not there at the first look is looked at once the file is open.
    EXPECT_EQ(Append(u"C:\\Temp\\nowhere\\", 0, "x"), Ending::Written);
    fp.failures = {{"CreateFileW", 0, 5}};
    EXPECT_EQ(Append(u"C:\\Temp\\runs.log", 0, "x"), Ending::Failed);
    EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
}

// The log folder is looked at before the file is opened and again after: a look that fails either time is
// a log that cannot be written, said once, and nothing is written.
TEST(LogFile, AFolderThatCannotBeLookedAtGetsNoRecord) {
    for (const int look : {1, 2}) {
        FakeProcessApi fp;
        fp.folders = {u"C:\\Temp", u"C:\\Temp\\logs"};
        fp.failures = {{"GetFileInformationByHandle", look, 5}};
        EXPECT_EQ(Append(u"C:\\Temp\\logs\\", 0, "Successful\r\n"), Ending::Failed) << look;
        EXPECT_EQ(fp.stdErr->bytes,
                  "ics-repair-run: cannot look at the log folder (GetFileInformationByHandle, Windows error 5)\r\n")
            << look;
        EXPECT_TRUE(Calls(fp, "WriteFile(file").empty()) << look;
        EXPECT_EQ(fp.files[u"C:\\Temp\\logs\\PC-0042.log"].bytes, "") << look;
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{}) << look;
    }
}

// A folder not there at the first look, whose open fails once the file is open: said, nothing written.
TEST(LogFile, AFolderThatCannotBeOpenedAfterTheFileGetsNoRecord) {
    for (const win::DWORD error : {win::ERROR_ACCESS_DENIED, win::ERROR_PATH_NOT_FOUND}) {
        FakeProcessApi fp;
        fp.failures = {{"CreateFileW", 1, win::ERROR_FILE_NOT_FOUND}, {"CreateFileW", 3, error}};
        EXPECT_EQ(Append(u"C:\\Temp\\logs\\", 0, "Successful\r\n"), Ending::Failed) << error;
        EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: cannot open the log folder (CreateFileW, Windows error " +
                                        std::to_string(error) + ")\r\n")
            << error;
        EXPECT_TRUE(Calls(fp, "WriteFile(file").empty()) << error;
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{}) << error;
    }
}

// Without the checks, Windows would follow the links: the fake does, so the tests above mean something.
TEST(LogFile, TheFakeFollowsLinksAsWindowsDoes) {
    FakeProcessApi fp;
    fp.folders = {u"C:\\Temp", u"C:\\Windows"};
    fp.links = {{u"C:\\Temp\\logs", u"C:\\Windows"}, {u"C:\\Temp\\runs.log", u"C:\\Windows\\win.ini"}};
    const auto open = [](const char16_t* path, win::DWORD flags) {
        const win::HANDLE handle =
            win::CreateFileW(path, win::FILE_APPEND_DATA, 0, nullptr, win::OPEN_ALWAYS, flags, nullptr);
        win::DWORD written = 0;
        win::WriteFile(handle, "x", 1, &written, nullptr);
        win::CloseHandle(handle);
    };
    open(u"C:\\Temp\\logs\\PC.log", win::FILE_FLAG_OPEN_REPARSE_POINT);
    open(u"C:\\Temp\\runs.log", 0);
    EXPECT_EQ(fp.files[u"C:\\Windows\\PC.log"].bytes, "x");
    EXPECT_EQ(fp.files[u"C:\\Windows\\win.ini"].bytes, "x");
    EXPECT_EQ(win::GetFileAttributesW(u"C:\\Temp\\logs"),
              win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(win::GetFileAttributesW(u"C:\\Temp\\runs.log"), win::FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace
