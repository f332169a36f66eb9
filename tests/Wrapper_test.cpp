#include "wrapper/Wrapper.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "FakeProcessApi.h"
#include "MachineStates.h"
#include "wrapper/output/Interrupt.h"
#include "wrapper/run/ToolOutcome.h"

namespace {

using fake::FakeProcessApi;
using Args = std::vector<std::u16string>;

const std::u16string kTool = u"C:\\Deploy\\ics-repair.exe";
const std::u16string kLog = u"\\\\server\\ics$\\runs.log";
const std::string kStamp = "2026-12-20T05:35:12Z PC-0042 ";
const std::string kEosError = "Error: EOSError: System Error.  Code: 1058.\r\nThe service is disabled.\r\n";

int RunWrapper(FakeProcessApi& fp, const Args& arguments = {}) {
    const int status = wrapper::RunWrapper(arguments);
    EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
    return status;
}

// The calls of one kind, in order.
std::vector<std::string> CallsStartingWith(const FakeProcessApi& fp, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& call : fp.calls) {
        if (call.rfind(prefix, 0) == 0) found.push_back(call);
    }
    return found;
}

TEST(Wrapper, StartsTheToolBesideItselfWithOnlyThePipeAndItsOwnHandlesInherited) {
    FakeProcessApi fp;
    fp.tool.stdOutWrites = {"Successful\r\n"};
    EXPECT_EQ(RunWrapper(fp), 0);
    ASSERT_EQ(fp.starts.size(), 1u);
    const fake::StartRequest& start = fp.starts[0];
    EXPECT_EQ(start.application, kTool);
    EXPECT_EQ(start.commandLine, u"\"" + kTool + u"\"");
    EXPECT_TRUE(start.inheritHandles);
    // Suspended until it is in a job of its own, so that nothing it starts escapes the job.
    EXPECT_EQ(start.creationFlags, win::CREATE_SUSPENDED | win::DETACHED_PROCESS | win::EXTENDED_STARTUPINFO_PRESENT |
                                       win::CREATE_NEW_PROCESS_GROUP);
    EXPECT_FALSE(start.environment);
    EXPECT_FALSE(start.currentDirectory);
    EXPECT_EQ(start.startupFlags, win::STARTF_USESTDHANDLES);
    EXPECT_EQ(start.stdIn, "stdin copy");
    EXPECT_EQ(start.stdOut, "pipe write copy");
    EXPECT_EQ(start.stdErr, "error pipe write copy");
    EXPECT_TRUE(start.stdInInheritable && start.stdOutInheritable && start.stdErrInheritable);
    EXPECT_EQ(start.inherited, (std::multiset<std::string>{"error pipe write", "pipe write", "stdin"}));
    EXPECT_EQ(fp.stdOut->bytes, "Successful\r\n");
    EXPECT_EQ(fp.stdErr->bytes, "");
    // Closed right after the start, or the pipe would never end (the fake reports that as a problem).
    const auto closed = std::find(fp.calls.begin(), fp.calls.end(), "CloseHandle(pipe write copy)");
    const auto firstRead = std::find(fp.calls.begin(), fp.calls.end(), "ReadFile(pipe read copy)");
    EXPECT_LT(closed, firstRead);
    EXPECT_EQ(CallsStartingWith(fp, "WaitForSingleObject"),
              (std::vector<std::string>{"WaitForSingleObject(mutex copy, 455000)"}));
    EXPECT_EQ(CallsStartingWith(fp, "WaitForMultipleObjects(2, process"),
              (std::vector<std::string>{"WaitForMultipleObjects(2, process copy, 0)"}));
    const auto at = [&](const std::string& call) { return std::find(fp.calls.begin(), fp.calls.end(), call); };
    EXPECT_LT(at("CreateProcessW"), at("CreateJobObjectW"));
    EXPECT_LT(at("CreateJobObjectW"), at("AssignProcessToJobObject(job copy, process copy)"));
    EXPECT_LT(at("AssignProcessToJobObject(job copy, process copy)"), at("ResumeThread(thread copy)"));
    EXPECT_NE(at("ResumeThread(thread copy)"), fp.calls.end());
}

TEST(Wrapper, BytesAreHandedOnUnchangedAsTheyArrive) {
    FakeProcessApi fp;
    const std::string odd = "Error: %PATH% !e! ^& | < > \"q\" \x80\xE9\xFF\r\n";
    fp.tool.stdOutWrites = {"Error: %PA", "TH% !e! ^& | < > \"q\" ", "\x80\xE9\xFF\r\n"};
    EXPECT_EQ(RunWrapper(fp, {u"/log", kLog}), 1);
    EXPECT_EQ(fp.stdOut->bytes, odd);
    EXPECT_EQ(fp.stdOut->writeSizes, (std::vector<std::size_t>{10, 21, 5}));
    // Each piece is written before the next is read, and only what the pipe holds is read.
    std::vector<std::string> pumping;
    for (const std::string& call : fp.calls) {
        if (call.rfind("ReadFile", 0) == 0 || call.rfind("PeekNamedPipe", 0) == 0 ||
            call.rfind("WriteFile(stdout", 0) == 0)
            pumping.push_back(call);
    }
    const std::string peek = "PeekNamedPipe(pipe read copy)";
    const std::string read = "ReadFile(pipe read copy)";
    const std::string peekError = "PeekNamedPipe(error pipe read copy)";
    EXPECT_EQ(pumping, (std::vector<std::string>{peekError, peek, read, "WriteFile(stdout, 10)", peekError, peek, read,
                                                 "WriteFile(stdout, 21)", read, "WriteFile(stdout, 5)"}));
    // The record is UTF-8: the bytes of code page 1252 converted.
    EXPECT_EQ(fp.files[kLog].bytes, kStamp + "1 Error: %PATH% !e! ^& | < > \"q\" \u20AC\u00E9\u00FF\r\n");
}

TEST(Wrapper, StatusFollowsTheReportAndTheToolsExitStatus) {
    struct Case {
        const char* name;
        std::vector<std::string> writes;
        std::string stdErr;
        win::DWORD exitCode;
        int status;
        std::string record;  // after the stamp
    };
    const std::string stdErrReport =
        "Exception EInOutError in module ics-repair.exe at 0000000140001000.\r\n"
        "I/O error 112.\r\n\r\n";
    const Case cases[] = {
        {"success", {"Successful\r\n"}, "", 0, 0, "0 Successful\r\n"},
        {"reported failure",
         {"Error: Exception: Error opening key\r\n"},
         "",
         0,
         1,
         "1 Error: Exception: Error opening key\r\n"},
        {"two-line failure in pieces",
         {"Error: EOSError: System Error.  Code: 1058.\r\nThe ser", "vice is disabled.\r\n"},
         "",
         0,
         1,
         "1 Error: EOSError: System Error.  Code: 1058. The service is disabled.\r\n"},
        // Status 2: the reason, then what the tool wrote.
        {"standard-error report",
         {},
         stdErrReport,
         1,
         2,
         "2 no report: the tool ended without a report line (exit 1)\r\n"},
        {"run-time error line",
         {"Runtime error 217 at 0000000140001234\r\n"},
         "",
         217,
         2,
         "2 no report: the tool ended without a report line (exit 217), its output: Runtime error 217 at "
         "0000000140001234\r\n"},
        {"success line, then exit 1",
         {"Successful\r\n"},
         "",
         1,
         2,
         "2 no report: the tool exited with status 1 after its report, its output: Successful\r\n"},
        {"nothing at all", {}, "", 0, 2, "2 no report: the tool ended without a report line (exit 0)\r\n"},
        {"only empty lines", {"\r\n\r\n"}, "", 0, 2, "2 no report: the tool ended without a report line (exit 0)\r\n"},
        {"something else",
         {"Hello\r\n"},
         "",
         0,
         2,
         "2 no report: the tool ended without a report line (exit 0), its output: Hello\r\n"},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.tool = {c.writes, c.stdErr, c.exitCode};
        EXPECT_EQ(RunWrapper(fp, {u"/log", kLog}), c.status) << c.name;
        std::string all;
        for (const std::string& write : c.writes) all += write;
        EXPECT_EQ(fp.stdOut->bytes, all) << c.name;
        // The tool's own standard error is the wrapper's; the wrapper adds nothing when it did its part.
        EXPECT_EQ(fp.stdErr->bytes, c.stdErr) << c.name;
        EXPECT_EQ(fp.files[kLog].bytes, kStamp + c.record) << c.name;
    }
}

TEST(Wrapper, OutputBeyondWhatIsKeptIsStillHandedOn) {
    FakeProcessApi fp;
    const std::string tail(3 * wrapper::kKeptOutput, 'x');
    fp.tool.stdOutWrites = {"Successful\r\n", tail, tail};
    EXPECT_EQ(RunWrapper(fp), 0);
    EXPECT_EQ(fp.stdOut->bytes, "Successful\r\n" + tail + tail);
}

TEST(Wrapper, MissingStandardHandlesArePassedAsMissing) {
    FakeProcessApi fp;
    fp.stdIn.reset();
    fp.stdErr.reset();
    fp.tool = {{"Successful\r\n"}, "lost", 0};
    EXPECT_EQ(RunWrapper(fp), 0);
    ASSERT_EQ(fp.starts.size(), 1u);
    EXPECT_EQ(fp.starts[0].stdIn, "none");
    EXPECT_EQ(fp.starts[0].stdErr, "error pipe write copy");
    EXPECT_EQ(fp.starts[0].inherited, (std::multiset<std::string>{"error pipe write", "pipe write"}));
    EXPECT_EQ(fp.stdOut->bytes, "Successful\r\n");
}

TEST(Wrapper, AStandardInputThatCannotBeCopiedIsPassedAsMissing) {
    FakeProcessApi fp;
    fp.failures = {{"DuplicateHandle", 1, 6}};  // the copy of standard input
    fp.tool.stdOutWrites = {"Successful\r\n"};
    EXPECT_EQ(RunWrapper(fp), 0);
    ASSERT_EQ(fp.starts.size(), 1u);
    EXPECT_EQ(fp.starts[0].stdIn, "none");
    EXPECT_EQ(fp.starts[0].inherited, (std::multiset<std::string>{"error pipe write", "pipe write"}));
}

TEST(Wrapper, LongPathsOfItsOwnAreFollowed) {
    FakeProcessApi fp;
    const std::u16string folder = u"C:\\" + std::u16string(600, u'd') + u"\\";
    fp.modulePath = folder + u"ics-repair-run.exe";
    fp.executables = {folder + u"ics-repair.exe"};
    fp.tool.stdOutWrites = {"Successful\r\n"};
    EXPECT_EQ(RunWrapper(fp), 0);
    ASSERT_EQ(fp.starts.size(), 1u);
    EXPECT_EQ(fp.starts[0].application, folder + u"ics-repair.exe");
    EXPECT_EQ(CallsStartingWith(fp, "GetModuleFileNameW"), std::vector<std::string>{"GetModuleFileNameW(32768)"});
}

// The wrapper's own failures: one line that names what failed and the code, status 2, and a record that
// says why in the same words.
TEST(Wrapper, ItsOwnFailuresAreSaidAndGiveTwo) {
    struct Case {
        const char* name;
        std::vector<fake::ProcessFailure> failures;
        bool toolMissing;
        std::string message;
    };
    const Case cases[] = {
        {"own path",
         {{"GetModuleFileNameW", 0, 1450}},
         false,
         "cannot find its own path (GetModuleFileNameW, Windows error 1450)"},
        {"pipe",
         {{"CreatePipe", 0, 1450}},
         false,
         "cannot create the pipe for the output of ics-repair.exe (CreatePipe, Windows error 1450)"},
        {"pipe inheritance",
         {{"SetHandleInformation", 0, 5}},
         false,
         "cannot create the pipe for the output of ics-repair.exe (SetHandleInformation, Windows error 5)"},
        {"tool missing", {}, true, "cannot start ics-repair.exe from its own folder (CreateProcessW, Windows error 2)"},
        {"start refused",
         {{"CreateProcessW", 0, 193}},
         false,
         "cannot start ics-repair.exe from its own folder (CreateProcessW, Windows error 193)"},
        {"resume",
         {{"ResumeThread", 0, 5}},
         false,
         "cannot start ics-repair.exe from its own folder (ResumeThread, Windows error 5)"},
        {"peek",
         {{"PeekNamedPipe", 2, 1450}},
         false,
         "cannot read the output of ics-repair.exe (PeekNamedPipe, Windows error 1450)"},
        {"read",
         {{"ReadFile", 1, 1450}},
         false,
         "cannot read the output of ics-repair.exe (ReadFile, Windows error 1450)"},
        // Only 109, a broken pipe, is the end of the output; a code below it is a failure too.
        {"read, invalid handle",
         {{"ReadFile", 1, 6}},
         false,
         "cannot read the output of ics-repair.exe (ReadFile, Windows error 6)"},
        {"wait",
         {{"WaitForMultipleObjects tool", 1, 6}},
         false,
         "cannot wait for ics-repair.exe (WaitForMultipleObjects, Windows error 6)"},
        {"exit status",
         {{"GetExitCodeProcess", 0, 5}},
         false,
         "cannot read the exit status of ics-repair.exe (GetExitCodeProcess, Windows error 5)"},
        {"run lock",
         {{"CreateMutexExW", 0, 5}},
         false,
         "cannot take the machine's run lock (CreateMutexExW, Windows error 5)"},

        {"run lock wait",
         {{"WaitForSingleObject", 1, 6}},
         false,
         "cannot take the machine's run lock (WaitForSingleObject, Windows error 6)"},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.failures = c.failures;
        if (c.toolMissing) fp.executables.clear();
        fp.tool.stdOutWrites = {"Successful\r\n"};
        EXPECT_EQ(RunWrapper(fp, {u"/log", kLog}), 2) << c.name;
        EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + c.message + "\r\n") << c.name;
        // What the tool wrote follows the reason, also when the run could not be brought to its end.
        const bool wrote = fp.stdOut->bytes == "Successful\r\n";
        const std::string output = wrote ? ", its output: Successful" : "";
        EXPECT_EQ(fp.files[kLog].bytes, kStamp + "2 no report: " + c.message + output + "\r\n") << c.name;
    }
}

TEST(Wrapper, AnOwnPathTooLongForWindowsIsAFailure) {
    FakeProcessApi fp;
    fp.modulePath = u"C:\\" + std::u16string(40000, u'd') + u"\\ics-repair-run.exe";
    EXPECT_EQ(RunWrapper(fp), 2);
    EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: cannot find its own path (GetModuleFileNameW, Windows error 122)\r\n");
    EXPECT_TRUE(fp.starts.empty());
}

TEST(Wrapper, AnOwnPathWithoutFolderNeverStartsAToolFromTheCurrentDirectory) {
    FakeProcessApi fp;
    fp.modulePath = u"ics-repair-run.exe";
    fp.executables = {u"ics-repair.exe"};
    EXPECT_EQ(RunWrapper(fp), 2);
    EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: cannot find its own folder in its path\r\n");
    EXPECT_TRUE(fp.starts.empty());
}

TEST(Wrapper, AFailedWriteOfItsOwnOutputIsSaidOnceAndChangesNothingElse) {
    FakeProcessApi fp;
    fp.stdOut->failWrites = 232;
    fp.tool.stdOutWrites = {"Succ", "essful\r\n"};
    EXPECT_EQ(RunWrapper(fp, {u"/log", kLog}), 0);
    EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: cannot write its standard output (WriteFile, Windows error 232)\r\n");
    EXPECT_EQ(fp.stdOut->writeSizes, std::vector<std::size_t>{4});
    EXPECT_EQ(fp.files[kLog].bytes, kStamp + "0 Successful\r\n");
}

TEST(Wrapper, AnOwnOutputThatTakesNothingIsSaidWithoutAStaleErrorCode) {
    FakeProcessApi fp;
    fp.stdOut->takesNothing = true;
    fp.tool.stdOutWrites = {"Succ", "essful\r\n"};
    EXPECT_EQ(RunWrapper(fp), 0);
    EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: cannot write its standard output (WriteFile wrote 0 bytes)\r\n");
    EXPECT_EQ(fp.stdOut->writeSizes, std::vector<std::size_t>{4});
}

TEST(Wrapper, WithoutStandardOutputTheRunGoesOn) {
    FakeProcessApi fp;
    fp.stdOut.reset();
    fp.tool.stdOutWrites = {"Error: x\r\n"};
    EXPECT_EQ(RunWrapper(fp, {u"/log", kLog}), 1);
    EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: cannot write its standard output (WriteFile, Windows error 6)\r\n");
    EXPECT_EQ(fp.files[kLog].bytes, kStamp + "1 Error: x\r\n");
}

TEST(Wrapper, TheRecordIsAppendedInOneWriteOfAnAppendOnlyOpen) {
    FakeProcessApi fp;
    fp.files[kLog].bytes = "earlier record\r\n";
    fp.tool.stdOutWrites = {kEosError};
    EXPECT_EQ(RunWrapper(fp, {u"/LOG", kLog}), 1);
    EXPECT_EQ(RunWrapper(fp, {u"/log", kLog}), 1);
    const std::string record = kStamp + "1 Error: EOSError: System Error.  Code: 1058. The service is disabled.\r\n";
    const fake::File& log = fp.files[kLog];
    EXPECT_EQ(log.bytes, "earlier record\r\n" + record + record);
    EXPECT_EQ(log.writeSizes, (std::vector<std::size_t>{record.size(), record.size()}));
    ASSERT_EQ(log.opens.size(), 2u);
    for (const fake::File::Open& open : log.opens) {
        EXPECT_EQ(open.access,
                  win::FILE_APPEND_DATA | win::FILE_READ_DATA | win::FILE_READ_ATTRIBUTES | win::SYNCHRONIZE);
        EXPECT_EQ(open.share, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE);
        EXPECT_EQ(open.disposition, win::OPEN_ALWAYS);
        EXPECT_FALSE(open.security);
    }
    // Opened after the tool ended, so the tool never holds it.
    const auto exited = std::find(fp.calls.begin(), fp.calls.end(), "GetExitCodeProcess(process copy)");
    const auto opened = std::find_if(fp.calls.begin(), fp.calls.end(),
                                     [](const std::string& call) { return call.rfind("CreateFileW", 0) == 0; });
    EXPECT_LT(exited, opened);
}

TEST(Wrapper, TheRecordNamesTheComputerInUtf8) {
    struct Case {
        std::u16string name;
        std::vector<fake::ProcessFailure> failures;
        std::string field;
    };
    const Case cases[] = {
        {u"WS-\u00C4\u00D6", {}, "WS-\xC3\x84\xC3\x96"},
        {u"\u041F\u041A-7", {}, "\xD0\x9F\xD0\x9A-7"},
        {std::u16string(200, u'N'), {}, std::string(200, 'N')},
        // One character is a name as any other.
        {u"A", {}, "A"},
        {u"PC", {{"GetComputerNameExW", 0, 5}}, "name-unreadable"},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.computerName = c.name;
        fp.failures = c.failures;
        fp.time = {2027, 1, 5, 2, 3, 4, 5, 999};
        fp.tool.stdOutWrites = {"Successful\r\n"};
        EXPECT_EQ(RunWrapper(fp, {u"/log", kLog}), 0);
        EXPECT_EQ(fp.files[kLog].bytes, "2027-01-02T03:04:05Z " + c.field + " 0 Successful\r\n");
    }
}

TEST(Wrapper, ALogThatCannotBeWrittenIsSaidAndTheStatusIsTheRuns) {
    struct Case {
        const char* name;
        std::optional<win::DWORD> refuseOpen, failWrites, shortWrite;
        std::string message;
    };
    const Case cases[] = {
        {"open refused", 5, {}, {}, "cannot open the log file (CreateFileW, Windows error 5)"},
        {"write failed", {}, 112, {}, "cannot write the record to the log file (WriteFile, Windows error 112)"},
        {"short write", {}, {}, 7, "cannot write the whole record to the log file (WriteFile wrote 7 of SIZE bytes)"},
    };
    for (const Case& c : cases) {
        for (const auto& [report, status] : {std::pair<std::string, int>{"Successful\r\n", 0}, {"Error: x\r\n", 1}}) {
            std::string message = c.message;
            const std::size_t size = message.find("SIZE");
            if (size != std::string::npos) {
                message.replace(size, 4, std::to_string((kStamp + std::to_string(status) + " " + report).size()));
            }
            FakeProcessApi fp;
            fake::File& log = fp.files[kLog];
            log.refuseOpen = c.refuseOpen;
            log.failWrites = c.failWrites;
            log.shortWrite = c.shortWrite;
            fp.tool.stdOutWrites = {report};
            EXPECT_EQ(RunWrapper(fp, {u"/log", kLog}), status) << c.name;
            EXPECT_EQ(fp.stdOut->bytes, report) << c.name;
            EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + message + "\r\n") << c.name;
        }
    }
}

TEST(Wrapper, AnyOtherArgumentGivesTheUsageAndRunsNothing) {
    const Args cases[] = {{u"/x"},
                          {u"/log"},
                          {u"/log", u"a", u"b"},
                          {u"log", u"a"},
                          {u"/log", u""},
                          {u"a"},
                          {u"/check", u"/ifneeded"},
                          {u"/ifneeded", u"/log", kLog, u"/check"},
                          {u"/check", u"/check"},
                          {u"/check", u"/log"},
                          {u"/log", u"a", u"/log", u"b"},
                          {u"/check:"},
                          {u"-ifneeded"}};
    for (const Args& arguments : cases) {
        FakeProcessApi fp;
        machine::SetUnrepaired(fp);
        EXPECT_EQ(RunWrapper(fp, arguments), 2);
        EXPECT_EQ(fp.stdErr->bytes,
                  "ics-repair-run: usage: ics-repair-run.exe [/check | /ifneeded] [/log FILE | /log FOLDER\\]\r\n");
        EXPECT_EQ(fp.stdOut->bytes, "");
        EXPECT_TRUE(fp.starts.empty());
        EXPECT_TRUE(fp.files.empty());
        EXPECT_EQ(fp.calls, (std::vector<std::string>{"GetStdHandle(stderr)", "WriteFile(stderr, 91)"}));
    }
}

// The modes' record holds what they said on standard output, line by line, with the final status.
TEST(Wrapper, TheModesRecordTheirLines) {
    struct Case {
        Args arguments;
        int status;
        std::string out;
        std::string record;  // after the stamp
    };
    const std::string unrepaired(machine::kUnrepairedLine);
    const Case cases[] = {
        {{u"/check", u"/log", kLog}, 1, unrepaired + "\r\n", "1 " + unrepaired + "\r\n"},
        {{u"/log", kLog, u"/CHECK"}, 1, unrepaired + "\r\n", "1 " + unrepaired + "\r\n"},
        {{u"/IfNeeded", u"/LOG", kLog},
         0,
         unrepaired + "\r\nSuccessful\r\nRepaired\r\n",
         "0 " + unrepaired + " Successful Repaired\r\n"},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        machine::SetUnrepaired(fp);
        fp.tool.stdOutWrites = {"Successful\r\n"};
        fp.onToolRun = [](FakeProcessApi& f, int) { machine::SetRepaired(f); };
        EXPECT_EQ(RunWrapper(fp, c.arguments), c.status) << c.out;
        EXPECT_EQ(fp.stdOut->bytes, c.out);
        EXPECT_EQ(fp.stdErr->bytes, "");
        EXPECT_EQ(fp.files[kLog].bytes, kStamp + c.record);
        EXPECT_EQ(fp.starts.size(), c.status == 0 ? 1u : 0u) << c.out;
    }
}

// The wrapper reference's example of a record, from a machine that only lacked the value.
TEST(Wrapper, AnIfNeededRecordReadsAsOneLine) {
    FakeProcessApi fp;
    machine::Set(fp, std::nullopt, win::SERVICE_AUTO_START, {win::SERVICE_RUNNING});
    fp.tool.stdOutWrites = {"Successful\r\n"};
    fp.onToolRun = [](FakeProcessApi& f, int) { machine::SetRepaired(f); };
    EXPECT_EQ(RunWrapper(fp, {u"/ifneeded", u"/log", kLog}), 0);
    EXPECT_EQ(fp.files[kLog].bytes,
              kStamp + "0 Not repaired: EnableRebootPersistConnection is missing Successful Repaired\r\n");
}

// Without a mode the wrapper reads nothing of the machine's state: it runs the tool, as it always did.
TEST(Wrapper, WithoutAModeNothingIsChecked) {
    FakeProcessApi fp;
    machine::SetRepaired(fp);
    fp.tool.stdOutWrites = {"Successful\r\n"};
    EXPECT_EQ(RunWrapper(fp, {u"/log", kLog}), 0);
    EXPECT_EQ(fp.starts.size(), 1u);
    EXPECT_TRUE(fp.machine.accessRequests.empty());
    EXPECT_EQ(fp.stdOut->bytes, "Successful\r\n");
}

// A failed write of a check line is said once, as a failed write of the tool's bytes is.
TEST(Wrapper, AFailedWriteOfTheTranscriptIsSaidOnce) {
    FakeProcessApi fp;
    machine::SetUnrepaired(fp);
    fp.stdOut->failWrites = 232;
    fp.tool.stdOutWrites = {"Successful\r\n"};
    fp.onToolRun = [](FakeProcessApi& f, int) { machine::SetRepaired(f); };
    EXPECT_EQ(RunWrapper(fp, {u"/ifneeded", u"/log", kLog}), 0);
    EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: cannot write its standard output (WriteFile, Windows error 232)\r\n");
    EXPECT_EQ(fp.files[kLog].bytes, kStamp + "0 " + std::string(machine::kUnrepairedLine) + " Successful Repaired\r\n");
}

}  // namespace

namespace {

// A log refused as a link ends the run with status 2, whatever the run said: its record went nowhere. The
// event says so, with the run's text; /check still reports none.
TEST(Wrapper, ARefusedLogIsStatusTwo) {
    for (const bool check : {false, true}) {
        fake::FakeProcessApi fp;
        fp.folders = {u"C:\\Temp", u"C:\\Windows"};
        fp.links = {{u"C:\\Temp\\logs", u"C:\\Windows"}};
        fp.tool.stdOutWrites = {"Successful\r\n"};
        Args arguments = {u"/log", u"C:\\Temp\\logs\\"};
        if (check) arguments.push_back(u"/check");
        EXPECT_EQ(RunWrapper(fp, arguments), 2) << check;
        EXPECT_EQ(fp.stdErr->bytes,
                  "ics-repair-run: the log folder is a reparse point (a junction or a link): no record is written\r\n")
            << check;
        for (const auto& [path, file] : fp.files) EXPECT_TRUE(file.writeSizes.empty()) << check;
        if (check) {
            EXPECT_TRUE(fp.events.empty());
        } else {
            ASSERT_EQ(fp.events.size(), 1u);
            EXPECT_EQ(fp.events[0].id, 0xE00003EBu);
            EXPECT_EQ(fp.events[0].strings,
                      std::vector<std::u16string>{
                          u"no report: the log is a reparse point (a junction or a link), its run: Successful"});
        }
    }
}

// A Ctrl+C while standard output's end still waits, after the record and the event: the handler still
// takes it, so that the process ends with the status the record and the event give.
TEST(Wrapper, ACtrlCAfterTheRecordLeavesTheRecordedStatus) {
    FakeProcessApi fp;
    fp.tool.stdOutWrites = {"Successful\r\n"};
    fp.writeBlocks = {1'500};  // standard output's write: taken only while its end waits
    std::vector<win::BOOL> taken;
    fp.onStdOutWrite = [&](FakeProcessApi& f) {
        if (f.events.empty()) return;
        taken.push_back(f.consoleHandler != nullptr && f.consoleHandler(win::CTRL_C_EVENT));
    };
    EXPECT_EQ(RunWrapper(fp, {u"/log", kLog}), 0);
    EXPECT_EQ(taken, std::vector<win::BOOL>{1});
    EXPECT_EQ(fp.stdOut->bytes, "Successful\r\n");
    EXPECT_EQ(fp.files[kLog].bytes, kStamp + "0 Successful\r\n");
    ASSERT_EQ(fp.events.size(), 1u);
    EXPECT_EQ(fp.events[0].id, 0x600003E9u);
    EXPECT_EQ(fp.consoleHandlerRemoves, 1);
    // A watch forgets an earlier signal: the next tests find none.
    const wrapper::InterruptWatch forget;
}

}  // namespace
