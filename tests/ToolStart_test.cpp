// The tool's start: what it inherits and how it is created, and every way the start can fail, against a
// fake that inherits as Windows does (a handle list of open, inheritable, real handles, each named once).
#include "wrapper/run/ToolProcess.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "WrapperRun.h"
#include "wrapper/names/ToolMarker.h"
#include "wrapper/run/ToolRun.h"

namespace {

using fake::FakeProcessApi;
using wrapper_run::Calls;
using wrapper_run::RunFake;

const std::u16string kLog = u"C:\\Logs\\runs.log";
const std::string kStamp = "2026-12-20T05:35:12Z PC-0042 ";

const win::DWORD kFlags =
    win::CREATE_SUSPENDED | win::EXTENDED_STARTUPINFO_PRESENT | win::CREATE_NEW_PROCESS_GROUP | win::DETACHED_PROCESS;

// Where each call comes in the run's log; the end when it never came.
auto At(const FakeProcessApi& fp, const std::string& call) {
    return std::find(fp.calls.begin(), fp.calls.end(), call);
}

// The wrapper's own standard handles are inheritable, and so is a handle an engine left it (the pipe that
// captures its output, say): the tool inherits only its three standard handles, through the handle list:
// the wrapper's standard input and a pipe each for its standard output and error; without a console,
// suspended, in a process group of its own; the marker is put into it.
TEST(ToolStart, TheToolInheritsItsStandardHandlesAndNothingElse) {
    FakeProcessApi fp;
    fp.handles[0x40] = {"engine pipe", true, {}};
    fp.tool.stdOutWrites = {"Successful\r\n"};
    EXPECT_EQ(wrapper::RunWrapper({}), 0);
    fp.handles.erase(0x40);
    EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
    ASSERT_EQ(fp.starts.size(), 1u);
    const fake::StartRequest& start = fp.starts[0];
    EXPECT_TRUE(start.inheritHandles);
    EXPECT_EQ(start.creationFlags, kFlags);
    EXPECT_EQ(start.startupFlags, win::STARTF_USESTDHANDLES);
    EXPECT_EQ(start.handleList, (std::vector<std::string>{"stdin copy", "pipe write copy", "error pipe write copy"}));
    EXPECT_EQ(start.inherited, (std::multiset<std::string>{"error pipe write", "pipe write", "stdin"}));
    EXPECT_TRUE(start.inheritable.count("engine pipe") == 1 && start.inheritable.count("stdout") == 1);
    EXPECT_EQ(start.inheritable.count("tool marker"), 0u);
    EXPECT_EQ(start.stdIn, "stdin copy");
    EXPECT_EQ(start.stdOut, "pipe write copy");
    EXPECT_EQ(start.stdErr, "error pipe write copy");
    EXPECT_TRUE(fp.process.holdsMarker);
    // Two pipes, neither end inheritable as made (only the tool's end is made so), each with Windows' default
    // buffer, so that the tool's writes are not held up by a small one.
    EXPECT_EQ(Calls(fp, "CreatePipe"), (std::vector<std::string>{"CreatePipe(null, 0)", "CreatePipe(null, 0)"}));
    // The list is built for one attribute and deleted after the start (the fake reports a list left over).
    EXPECT_EQ(Calls(fp, "InitializeProcThreadAttributeList"),
              (std::vector<std::string>{"InitializeProcThreadAttributeList(null, 1)",
                                        "InitializeProcThreadAttributeList(list, 1)"}));
    EXPECT_EQ(Calls(fp, "UpdateProcThreadAttribute"), std::vector<std::string>{"UpdateProcThreadAttribute(3 handles)"});
    EXPECT_LT(At(fp, "CreateProcessW"), At(fp, "DeleteProcThreadAttributeList"));
    // Every handle given to the tool is closed after the start and before the tool runs: only it holds them.
    ASSERT_TRUE(start.handleList.has_value());
    for (const std::string& given : *start.handleList) {
        EXPECT_LT(At(fp, "CreateProcessW"), At(fp, "CloseHandle(" + given + ")")) << given;
        EXPECT_LT(At(fp, "CloseHandle(" + given + ")"), At(fp, "ResumeThread(thread copy)")) << given;
    }
}

// The suspended tool joins a job that has kill-on-close, set before it joins; only then is the marker put
// into it, and it is resumed; then the kill-on-close is cleared, so that it outlives a killed wrapper. So a
// wrapper killed at any moment leaves no suspended tool that holds the marker (the fake checks that before
// every call).
TEST(ToolStart, TheMarkerGoesIntoAToolThatDiesWithTheWrapperUntilItRuns) {
    FakeProcessApi fp;
    fp.tool.stdOutWrites = {"Successful\r\n"};
    EXPECT_EQ(RunFake(fp), 0);
    const std::vector<std::string> order = {
        "CreateEventExW(Global\\ics-repair-tool-at-work)",
        "CreateProcessW",
        "CreateJobObjectW",
        "SetInformationJobObject(job copy, kill on close)",
        "AssignProcessToJobObject(job copy, process copy)",
        "DuplicateHandle(tool marker copy, inheritable, into the tool)",
        "CloseHandle(tool marker copy)",
        "ResumeThread(thread copy)",
        "SetInformationJobObject(job copy, none)",
        "PeekNamedPipe(pipe read copy)",
    };
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        EXPECT_NE(At(fp, order[i]), fp.calls.end()) << order[i];
        EXPECT_LT(At(fp, order[i]), At(fp, order[i + 1])) << order[i];
    }
    EXPECT_EQ(fp.jobLimits, (std::vector<std::string>{"kill on close", "none"}));
    EXPECT_TRUE(fp.process.markedSuspended);
    EXPECT_TRUE(fp.process.markedInKillOnClose);
    EXPECT_FALSE(fp.jobKillsOnClose);
}

// Without a job that dies with the wrapper (no job at all, no nested job, or no kill-on-close), the tool is
// resumed first and given the marker once it runs: a wrapper killed before leaves a suspended tool that holds
// no marker, so later runs do not wait for it.
TEST(ToolStart, WithoutAKillOnCloseJobTheMarkerFollowsTheResume) {
    const fake::ProcessFailure cases[] = {
        {"CreateJobObjectW", 0, 1450}, {"AssignProcessToJobObject", 0, 5}, {"SetInformationJobObject", 1, 87}};
    for (const fake::ProcessFailure& failure : cases) {
        FakeProcessApi fp;
        fp.failures = {failure};
        fp.tool.stdOutWrites = {"Successful\r\n"};
        EXPECT_EQ(RunFake(fp), 0) << failure.name;
        EXPECT_LT(At(fp, "ResumeThread(thread copy)"),
                  At(fp, "DuplicateHandle(tool marker copy, inheritable, into the tool)"))
            << failure.name;
        EXPECT_TRUE(fp.process.holdsMarker) << failure.name;
        EXPECT_FALSE(fp.process.markedSuspended) << failure.name;
        EXPECT_EQ(fp.stdErr->bytes, "") << failure.name;
    }
}

// The fake's check can fail: a marker inherited at the start is in a suspended tool outside any job.
TEST(ToolStart, TheFakeSeesASuspendedToolThatWouldHoldTheMarker) {
    FakeProcessApi fp;
    win::SECURITY_ATTRIBUTES inherit = {sizeof(win::SECURITY_ATTRIBUTES), nullptr, 1};
    const win::HANDLE marker = win::CreateEventExW(&inherit, wrapper::kToolMarkerName, 0, win::SYNCHRONIZE);
    win::STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::u16string commandLine = u"tool";
    win::PROCESS_INFORMATION started{};
    ASSERT_TRUE(win::CreateProcessW(u"C:\\Deploy\\ics-repair.exe", commandLine.data(), nullptr, nullptr, 1,
                                    win::CREATE_SUSPENDED, nullptr, nullptr, &startup, &started));
    win::CloseHandle(marker);
    EXPECT_EQ(fp.violations,
              std::vector<std::string>{"a wrapper killed now would leave a suspended tool that holds the marker"});
    win::TerminateProcess(started.hProcess, 1);
    win::CloseHandle(started.hProcess);
    win::CloseHandle(started.hThread);
}

// A job whose kill-on-close cannot be cleared once the tool runs: the run goes on, and says it (the tool
// would end with a killed wrapper).
TEST(ToolStart, AKillOnCloseThatCannotBeClearedIsSaid) {
    FakeProcessApi fp;
    fp.failures = {{"SetInformationJobObject", 2, 5}};
    fp.tool.stdOutWrites = {"Successful\r\n"};
    EXPECT_EQ(RunFake(fp), 0);
    EXPECT_EQ(fp.stdErr->bytes,
              "ics-repair-run: cannot clear the kill-on-close of the job of ics-repair.exe (SetInformationJobObject, "
              "Windows error 5)\r\n");
    EXPECT_TRUE(fp.jobKillsOnClose);
}

// The tool never shares the wrapper's console, whose Ctrl+C, Ctrl+Break and close would end it between the
// service's stop and its start: it is started without one (and without a new one and its window) also when
// the wrapper's standard handles are a console's. What it writes to standard error reaches the wrapper's
// through the wrapper, after what it wrote to standard output.
TEST(ToolStart, TheToolNeverSharesTheWrappersConsole) {
    for (const bool console : {false, true}) {
        FakeProcessApi fp;
        for (std::optional<fake::StdDevice>* device : {&fp.stdIn, &fp.stdOut, &fp.stdErr}) (*device)->console = console;
        fp.tool = {{"Successful\r\n"}, "said on standard error\r\n", 0};
        EXPECT_EQ(RunFake(fp), 0) << console;
        ASSERT_EQ(fp.starts.size(), 1u) << console;
        EXPECT_EQ(fp.starts[0].creationFlags, kFlags) << console;
        EXPECT_EQ(fp.starts[0].stdErr, "error pipe write copy") << console;
        EXPECT_EQ(fp.stdErr->bytes, "said on standard error\r\n") << console;
        const std::string toStdOut = console ? "WriteConsoleW(stdout, 12)" : "WriteFile(stdout, 12)";
        EXPECT_LT(At(fp, toStdOut), At(fp, "WriteFile(stderr, 24)")) << console;
    }
}

// Before Windows 8 a console handle is no kernel handle: it reaches nothing from a process without the
// console, and a handle list that holds one fails the start. A standard input of a console is not given, and
// the run goes on.
TEST(ToolStart, AConsoleHandleOfWindowsBefore8IsNotGiven) {
    FakeProcessApi fp;
    fp.stdIn->consoleBefore8 = true;
    fp.stdErr->consoleBefore8 = true;
    fp.tool = {{"Successful\r\n"}, "said on standard error", 0};
    EXPECT_EQ(RunFake(fp), 0);
    ASSERT_EQ(fp.starts.size(), 1u);
    EXPECT_EQ(fp.starts[0].handleList, (std::vector<std::string>{"pipe write copy", "error pipe write copy"}));
    EXPECT_EQ(fp.starts[0].stdIn, "none");
    EXPECT_TRUE(Calls(fp, "DuplicateHandle(std").empty());
    EXPECT_EQ(fp.stdOut->bytes, "Successful\r\n");
    EXPECT_EQ(fp.stdErr->bytes, "said on standard error");
}

// What Windows refuses, the fake refuses too: a handle list that names a handle twice, or one that is not
// inheritable, fails the start with ERROR_INVALID_PARAMETER, and one that holds a console handle of Windows
// before 8 fails as on Windows 7.
TEST(ToolStart, TheFakeRefusesAHandleListWindowsRefuses) {
    FakeProcessApi fp;
    win::HANDLE read = nullptr;
    win::HANDLE write = nullptr;
    ASSERT_TRUE(win::CreatePipe(&read, &write, nullptr, 0));
    const auto start = [&](std::vector<win::HANDLE> list) {
        win::SIZE_T size = 64;
        std::vector<std::uintptr_t> buffer(8);
        EXPECT_TRUE(win::InitializeProcThreadAttributeList(buffer.data(), 1, 0, &size));
        EXPECT_TRUE(win::UpdateProcThreadAttribute(buffer.data(), 0, win::PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                   list.data(), list.size() * sizeof(win::HANDLE), nullptr, nullptr));
        win::STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.lpAttributeList = buffer.data();
        std::u16string commandLine = u"tool";
        win::PROCESS_INFORMATION started{};
        const win::BOOL ok =
            win::CreateProcessW(u"C:\\Deploy\\ics-repair.exe", commandLine.data(), nullptr, nullptr, 1,
                                win::EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo, &started);
        win::DeleteProcThreadAttributeList(buffer.data());
        if (ok) {
            win::CloseHandle(started.hProcess);
            win::CloseHandle(started.hThread);
        }
        return ok ? win::DWORD{0} : win::GetLastError();
    };
    EXPECT_EQ(start({read}), win::ERROR_INVALID_PARAMETER);  // not inheritable
    ASSERT_TRUE(win::SetHandleInformation(write, win::HANDLE_FLAG_INHERIT, win::HANDLE_FLAG_INHERIT));
    EXPECT_EQ(start({write, write}), win::ERROR_INVALID_PARAMETER);
    fp.stdErr->consoleBefore8 = true;
    EXPECT_EQ(start({write, win::GetStdHandle(win::STD_ERROR_HANDLE)}), 1450u);  // as Windows 7 answers
    EXPECT_EQ(start({write}), 0u);
    EXPECT_EQ(fp.starts.back().inherited, std::multiset<std::string>{"pipe write"});
    win::CloseHandle(read);
    win::CloseHandle(write);
}

// Every failure of the start is said, gives status 2 with its reason, and leaves no tool at work and no
// handle or list behind.
TEST(ToolStart, AFailedStartLeavesNoToolAtWork) {
    struct Case {
        const char* name;
        fake::ProcessFailure failure;
        std::string message;
        bool started;
    };
    const Case cases[] = {
        {"marker",
         {"CreateEventExW", 0, 5},
         "cannot mark the run of ics-repair.exe for later runs (CreateEventExW, Windows error 5)",
         false},
        {"attribute list",
         {"InitializeProcThreadAttributeList", 0, 8},
         "cannot start ics-repair.exe from its own folder (InitializeProcThreadAttributeList, Windows error 8)",
         false},
        {"handle list",
         {"UpdateProcThreadAttribute", 0, 87},
         "cannot start ics-repair.exe from its own folder (UpdateProcThreadAttribute, Windows error 87)",
         false},
        {"marker's hand-over",
         {"DuplicateHandle", 2, 5},
         "cannot mark the run of ics-repair.exe for later runs (DuplicateHandle, Windows error 5)",
         true},
        {"resume",
         {"ResumeThread", 0, 5},
         "cannot start ics-repair.exe from its own folder (ResumeThread, Windows error 5)",
         true},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.failures = {c.failure};
        fp.tool.stdOutWrites = {"Successful\r\n"};
        EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 2) << c.name;
        EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + c.message + "\r\n") << c.name;
        EXPECT_EQ(fp.files[kLog].bytes, kStamp + "2 no report: " + c.message + "\r\n") << c.name;
        EXPECT_EQ(fp.stdOut->bytes, "") << c.name;
        EXPECT_FALSE(fp.MarkerExists()) << c.name;
        EXPECT_EQ(fp.starts.size(), c.started ? 1u : 0u) << c.name;
        // Never resumed: it started nothing, touched nothing.
        EXPECT_EQ(fp.process.startedAt, 0u) << c.name;
    }
}

// A tool that was created but could not be resumed is ended through the one end, its job or without one
// the tool itself, and awaited: suspended, it would hold its process for ever.
TEST(ToolStart, AToolThatCannotBeResumedIsEnded) {
    struct Case {
        std::vector<fake::ProcessFailure> failures;
        std::string end;
    };
    const Case cases[] = {
        {{{"ResumeThread", 0, 5}}, "TerminateJobObject(job copy, 1460)"},
        {{{"ResumeThread", 0, 5}, {"AssignProcessToJobObject", 0, 5}}, "TerminateProcess(process copy, 1460)"},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.failures = c.failures;
        EXPECT_EQ(RunFake(fp), 2) << c.end;
        EXPECT_EQ(Calls(fp, "Terminate"), std::vector<std::string>{c.end});
        EXPECT_EQ(Calls(fp, "WaitForSingleObject(process"),
                  std::vector<std::string>{"WaitForSingleObject(process copy, 5000)"});
        ASSERT_TRUE(fp.process.endedAt.has_value()) << c.end;
        EXPECT_FALSE(fp.MarkerExists()) << c.end;
    }
}

// A tool resumed before its start failed (no job, so the marker goes in after the resume) is ended, says what
// its end says after the failure, and counts as a run that started: it may have changed the machine.
TEST(ToolStart, AToolEndedAfterItsResumeSaysItsEndAndCountsAsStarted) {
    FakeProcessApi fp;
    fp.failures = {{"AssignProcessToJobObject", 0, 5}, {"DuplicateHandle", 2, 5}};
    const wrapper::ToolOutcome outcome = wrapper::RunTool([](std::string_view) {}, {300'000, {}});
    EXPECT_TRUE(outcome.started);
    EXPECT_FALSE(outcome.complete);
    EXPECT_EQ(outcome.reason,
              "no report: cannot mark the run of ics-repair.exe for later runs (DuplicateHandle, "
              "Windows error 5)");
    std::vector<std::string> said;
    for (const wrapper::Failure& failure : outcome.said) said.emplace_back(wrapper::Describe(failure));
    EXPECT_EQ(said, (std::vector<std::string>{
                        "cannot mark the run of ics-repair.exe for later runs (DuplicateHandle, Windows error 5)",
                        "cannot end what ics-repair.exe started: it has no job (AssignProcessToJobObject, Windows "
                        "error 5)"}));
}

// A failed look at the wrapper's own path ends the start: no second look, and no tool.
TEST(ToolStart, AnOwnPathThatCannotBeReadIsNotAskedForAgain) {
    FakeProcessApi fp;
    fp.failures = {{"GetModuleFileNameW", 1, 1450}};
    fp.tool.stdOutWrites = {"Successful\r\n"};
    EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 2);
    EXPECT_EQ(Calls(fp, "GetModuleFileNameW"), std::vector<std::string>{"GetModuleFileNameW(32768)"});
    EXPECT_TRUE(fp.starts.empty());
    EXPECT_EQ(fp.files[kLog].bytes,
              kStamp + "2 no report: cannot find its own path (GetModuleFileNameW, Windows error 1450)\r\n");
}

}  // namespace
