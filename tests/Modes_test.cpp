#include "wrapper/check/Modes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "FakeProcessApi.h"
#include "MachineStates.h"
#include "wrapper/check/Settle.h"
#include "wrapper/output/Interrupt.h"
#include "wrapper/report/Record.h"
#include "wrapper/run/ToolOutcome.h"

namespace {

using fake::FakeProcessApi;

const std::string kUnrepaired = std::string(machine::kUnrepairedLine) + "\r\n";
const std::string kSuccess = "Successful\r\n";
std::string Busy(int code) {
    return "Error: EOSError: System Error.  Code: " + std::to_string(code) + ".\r\nThe service is busy.\r\n";
}

struct Ran {
    int status;
    std::string out;   // what the wrapper said on standard output
    std::string text;  // the record's text
    wrapper::RunEvent event;
};

Ran IfNeeded(FakeProcessApi& fp) {
    std::string out;
    const wrapper::Outcome outcome =
        wrapper::RunIfNeeded([&out](std::string_view bytes) { out += bytes; }, wrapper::Budget());
    EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
    return {outcome.status, out, std::string(outcome.text), outcome.event};
}

// The transcript as the record holds it: its lines joined by one blank.
std::string OneLine(std::string text) {
    std::string joined;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (!joined.empty()) joined += ' ';
        joined += text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return joined;
}

// A run of the tool that repairs the machine, as the real one does.
void Repairs(FakeProcessApi& fp, int /*run*/) {
    machine::SetRepaired(fp);
}

std::size_t Count(const FakeProcessApi& fp, const std::string& call) {
    return static_cast<std::size_t>(std::count(fp.calls.begin(), fp.calls.end(), call));
}

TEST(Check, SaysTheLineAndChangesNothing) {
    struct Case {
        const char* name;
        void (*set)(FakeProcessApi&);
        std::vector<fake::ProcessFailure> failures;
        int status;
        std::string line;
    };
    const Case cases[] = {
        {"repaired", machine::SetRepaired, {}, 0, "Repaired"},
        {"not repaired", machine::SetUnrepaired, {}, 1, machine::kUnrepairedLine},
        {"cannot check",
         machine::SetRepaired,
         {{"QueryServiceStatus", 0, 5}},
         2,
         "Cannot check: SharedAccess state (QueryServiceStatus, Windows error 5)"},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        c.set(fp);
        fp.failures = c.failures;
        std::string out;
        const wrapper::Outcome outcome = wrapper::RunCheck([&out](std::string_view bytes) { out += bytes; });
        EXPECT_EQ(outcome.status, c.status) << c.name;
        EXPECT_EQ(out, c.line + "\r\n") << c.name;
        EXPECT_EQ(outcome.text, c.line) << c.name;
        EXPECT_EQ(outcome.event, wrapper::RunEvent::None) << c.name;
        EXPECT_TRUE(fp.starts.empty()) << c.name;
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{}) << c.name;
    }
}

// /check reports the state as read, at once: a starting service counts as running, and nothing is waited for.
TEST(Check, AStartingServiceCountsAsRunningAndIsNotWaitedFor) {
    FakeProcessApi fp;
    machine::Set(fp, fake::Dword(1), win::SERVICE_AUTO_START, {win::SERVICE_START_PENDING});
    std::string out;
    EXPECT_EQ(wrapper::RunCheck([&out](std::string_view bytes) { out += bytes; }).status, 0);
    EXPECT_EQ(out, "Repaired\r\n");
    EXPECT_EQ(Count(fp, "Sleep(250)"), 0u);
}

TEST(IfNeeded, ARepairedMachineIsNotTouched) {
    FakeProcessApi fp;
    machine::SetRepaired(fp);
    const Ran run = IfNeeded(fp);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Repaired\r\n");
    EXPECT_EQ(run.text, "Repaired");
    EXPECT_EQ(run.event, wrapper::RunEvent::AlreadyRepaired);
    EXPECT_TRUE(fp.starts.empty());
    // The settle wait's read and one check: read access only.
    for (const fake::AccessRequest& request : fp.machine.accessRequests) {
        EXPECT_EQ(request.access & ~(win::KEY_QUERY_VALUE | win::KEY_WOW64_64KEY | win::SERVICE_QUERY_CONFIG |
                                     win::SERVICE_QUERY_STATUS),
                  0u)
            << request.call;
    }
}

// A service the tool would break is not given to it: disabled (it would stop it and could not start it
// again), paused (it stops only a running service, and would meet 1056 twice), still pending after the wait,
// or one it could not open with all access for the start. Standard output holds only the check line.
TEST(IfNeeded, AServiceTheToolWouldBreakIsNotGivenToIt) {
    struct Case {
        const char* name;
        win::DWORD startType;
        std::vector<win::DWORD> states;
        win::DWORD granted;
        std::string line;
    };
    const win::DWORD kAll = 0xFFFFFFFF;
    const win::DWORD kNoWriteDac = ~win::DWORD{0x00040000};
    const Case cases[] = {
        {"disabled, running",
         win::SERVICE_DISABLED,
         {win::SERVICE_RUNNING},
         kAll,
         "Not repaired: EnableRebootPersistConnection is missing; SharedAccess start type is disabled"},
        {"disabled, stopped",
         win::SERVICE_DISABLED,
         {win::SERVICE_STOPPED},
         kAll,
         "Not repaired: EnableRebootPersistConnection is missing; SharedAccess start type is disabled; SharedAccess "
         "is stopped"},
        {"paused",
         win::SERVICE_AUTO_START,
         {win::SERVICE_PAUSED},
         kAll,
         "Not repaired: EnableRebootPersistConnection is missing; SharedAccess is paused"},
        {"pause pending, then paused",
         win::SERVICE_AUTO_START,
         {win::SERVICE_PAUSE_PENDING, win::SERVICE_PAUSED},
         kAll,
         "Not repaired: EnableRebootPersistConnection is missing; SharedAccess is paused"},
        {"start pending past the wait",
         win::SERVICE_AUTO_START,
         {win::SERVICE_START_PENDING},
         kAll,
         "Not repaired: EnableRebootPersistConnection is missing; SharedAccess is start pending"},
        {"stop pending past the wait",
         win::SERVICE_AUTO_START,
         {win::SERVICE_STOP_PENDING},
         kAll,
         "Not repaired: EnableRebootPersistConnection is missing; SharedAccess is stop pending"},
        {"no WRITE_DAC",
         win::SERVICE_DEMAND_START,
         {win::SERVICE_STOPPED},
         kNoWriteDac,
         "Not repaired: EnableRebootPersistConnection is missing; SharedAccess start type is manual; SharedAccess is "
         "stopped; SharedAccess cannot be opened with all access (Windows error 5)"},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        machine::Set(fp, std::nullopt, c.startType, c.states);
        fp.machine.services[machine::kService].granted = c.granted;
        const Ran run = IfNeeded(fp);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.out, c.line + "\r\n") << c.name;
        EXPECT_EQ(run.text, c.line) << c.name;
        EXPECT_EQ(run.event, wrapper::RunEvent::NotRepaired) << c.name;
        EXPECT_TRUE(fp.starts.empty()) << c.name;
        EXPECT_EQ(fp.stdErr->bytes, "") << c.name;
    }
}

// The open with all access is made only when the tool is to run, and only access denied keeps it from
// running; a service that is not installed is given to the tool, which reports it.
TEST(IfNeeded, OnlyAnAccessDeniedOpenKeepsTheToolFromRunning) {
    struct Case {
        const char* name;
        bool installed;
        win::DWORD openError;  // of the all-access open, 0 for none
        std::size_t starts;
    };
    const Case cases[] = {
        {"opened", true, 0, 1},
        {"access denied", true, win::ERROR_ACCESS_DENIED, 0},
        {"another error", true, 1450, 1},
        {"not installed", false, 0, 1},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        machine::SetUnrepaired(fp);
        if (!c.installed) fp.machine.services.clear();
        // Settle, check, all-access: the third open of the service.
        if (c.openError != 0) fp.failures = {{"OpenServiceW", 3, c.openError}};
        fp.tool.stdOutWrites = {kSuccess};
        IfNeeded(fp);
        EXPECT_EQ(fp.starts.size(), c.starts) << c.name;
        const auto allAccess = std::count(fp.machine.accessRequests.begin(), fp.machine.accessRequests.end(),
                                          fake::AccessRequest{"OpenServiceW", win::SERVICE_ALL_ACCESS});
        EXPECT_EQ(allAccess, c.installed ? 1 : 0) << c.name;
    }
    // Not asked on a repaired machine, nor where the tool is not run anyway.
    for (void (*set)(FakeProcessApi&) : {machine::SetRepaired}) {
        FakeProcessApi fp;
        set(fp);
        IfNeeded(fp);
        EXPECT_EQ(std::count(fp.machine.accessRequests.begin(), fp.machine.accessRequests.end(),
                             fake::AccessRequest{"OpenServiceW", win::SERVICE_ALL_ACCESS}),
                  0);
    }
}

TEST(IfNeeded, AMachineThatNeedsItIsRepairedOnceAndCheckedAgain) {
    FakeProcessApi fp;
    machine::SetUnrepaired(fp);
    fp.tool.stdOutWrites = {"Succ", "essful\r\n"};
    fp.onToolRun = Repairs;
    const Ran run = IfNeeded(fp);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kUnrepaired + kSuccess + "Repaired\r\n");
    EXPECT_EQ(run.text, OneLine(run.out));
    EXPECT_EQ(run.event, wrapper::RunEvent::Repaired);
    EXPECT_EQ(fp.starts.size(), 1u);
    // Settle and check, run, settle and check.
    const auto start = std::find(fp.calls.begin(), fp.calls.end(), "CreateProcessW");
    EXPECT_EQ(std::count(fp.calls.begin(), start, "QueryServiceStatus"), 2);
    EXPECT_EQ(std::count(start, fp.calls.end(), "QueryServiceStatus"), 2);
}

// Pending at the wrapper's start: waited for, polling, before the first check; the check then judges the
// settled state (a start that then fails is a stopped service, and the tool runs).
TEST(IfNeeded, APendingServiceIsWaitedForBeforeTheFirstCheck) {
    struct Case {
        win::DWORD pending;
        win::DWORD settled;
        std::size_t starts;
    };
    const Case cases[] = {
        {win::SERVICE_START_PENDING, win::SERVICE_RUNNING, 0},
        {win::SERVICE_START_PENDING, win::SERVICE_STOPPED, 1},
        {win::SERVICE_STOP_PENDING, win::SERVICE_STOPPED, 1},
        {win::SERVICE_CONTINUE_PENDING, win::SERVICE_RUNNING, 0},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        machine::Set(fp, fake::Dword(1), win::SERVICE_AUTO_START, {c.pending, c.pending, c.pending, c.settled});
        fp.tool.stdOutWrites = {kSuccess};
        fp.onToolRun = Repairs;
        const Ran run = IfNeeded(fp);
        EXPECT_EQ(run.status, 0) << c.pending << " " << c.settled;
        EXPECT_EQ(fp.starts.size(), c.starts) << c.pending << " " << c.settled;
        EXPECT_EQ(run.out.substr(0, run.out.find('\r')),
                  c.starts == 0 ? "Repaired" : "Not repaired: SharedAccess is stopped")
            << c.pending;
        const auto firstCheck =
            std::find(fp.calls.begin(), fp.calls.end(),
                      "RegOpenKeyExW(Software\\Microsoft\\Windows\\CurrentVersion\\SharedAccess, 0x101)");
        EXPECT_EQ(std::count(fp.calls.begin(), firstCheck, "Sleep(250)"), 3) << c.pending;
        // The wait asks only for the state.
        EXPECT_EQ(fp.machine.accessRequests[1], (fake::AccessRequest{"OpenServiceW", win::SERVICE_QUERY_STATUS}));
    }
}

// The final check waits too: a start the tool gave up on after its own wait, that then fails, is no repair.
TEST(IfNeeded, TheFinalCheckIsTakenOnASettledService) {
    FakeProcessApi fp;
    machine::SetUnrepaired(fp);
    fp.tool.stdOutWrites = {"Error: Exception: error starting service SharedAccess\r\n"};
    fp.onToolRun = [](FakeProcessApi& f, int) {
        machine::Set(f, fake::Dword(1), win::SERVICE_AUTO_START,
                     {win::SERVICE_START_PENDING, win::SERVICE_START_PENDING, win::SERVICE_STOPPED});
    };
    const Ran run = IfNeeded(fp);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kUnrepaired + "Error: Exception: error starting service SharedAccess\r\n" +
                           "Not repaired: SharedAccess is stopped\r\n");
    EXPECT_EQ(run.event, wrapper::RunEvent::NotRepaired);
}

// Each wait is bounded: 60 s, and then the state still pending is the fact.
TEST(IfNeeded, EachWaitEndsAfterSixtySeconds) {
    FakeProcessApi fp;
    machine::SetUnrepaired(fp);
    fp.tool.stdOutWrites = {kSuccess};
    fp.onToolRun = [](FakeProcessApi& f, int) {
        machine::Set(f, fake::Dword(1), win::SERVICE_AUTO_START, {win::SERVICE_START_PENDING});
    };
    const win::ULONGLONG before = fp.now;
    const Ran run = IfNeeded(fp);
    EXPECT_EQ(fp.now - before, 60'000u);  // as docs/wrapper.md says: at most 60 seconds
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.ends_with("Not repaired: SharedAccess is start pending\r\n")) << run.out;
}

// A wait that cannot read the service does not hold the run: the check after it tells what it is.
TEST(IfNeeded, AServiceTheWaitCannotReadIsNotWaitedFor) {
    for (const char* call : {"OpenSCManagerW", "OpenServiceW", "QueryServiceStatus"}) {
        FakeProcessApi fp;
        machine::Set(fp, std::nullopt, win::SERVICE_AUTO_START, {win::SERVICE_START_PENDING});
        fp.failures = {{call, 1, 5}};  // the wait's call fails, the check's succeeds
        const Ran run = IfNeeded(fp);
        EXPECT_EQ(Count(fp, "Sleep(250)"), 0u) << call;
        EXPECT_EQ(fp.stdErr->bytes, "") << call;
        EXPECT_EQ(run.out, "Not repaired: EnableRebootPersistConnection is missing; SharedAccess is start pending\r\n")
            << call;
        EXPECT_TRUE(fp.starts.empty()) << call;
    }
}

// A service busy under the tool (1056, 1061, 1062): one more run after a wait that ended settled, never a
// third.
TEST(IfNeeded, ABusyReportIsRunOnceMore) {
    for (const int code : {1056, 1061, 1062}) {
        FakeProcessApi fp;
        machine::SetUnrepaired(fp);
        fp.tool.stdOutWrites = {Busy(code)};
        fp.laterRuns = {{{kSuccess}, "", 0}};
        fp.onToolRun = [](FakeProcessApi& f, int run) {
            // The first run leaves the service starting; the wait sees it run; the second run repairs.
            if (run == 0)
                machine::Set(f, fake::Dword(1), win::SERVICE_AUTO_START,
                             {win::SERVICE_START_PENDING, win::SERVICE_RUNNING});
            if (run == 1) machine::SetRepaired(f);
        };
        const Ran run = IfNeeded(fp);
        EXPECT_EQ(run.status, 0) << code;
        EXPECT_EQ(run.out, kUnrepaired + Busy(code) + kSuccess + "Repaired\r\n") << code;
        EXPECT_EQ(fp.starts.size(), 2u) << code;
        EXPECT_EQ(Count(fp, "Sleep(250)"), 1u) << code;
    }
    FakeProcessApi fp;
    machine::SetUnrepaired(fp);
    fp.tool.stdOutWrites = {Busy(1056)};
    const Ran run = IfNeeded(fp);
    EXPECT_EQ(fp.starts.size(), 2u);
    EXPECT_EQ(run.out, kUnrepaired + Busy(1056) + Busy(1056) + kUnrepaired);
    EXPECT_EQ(run.status, 1);
}

// A second run whose start failed after the tool was resumed (no job: the marker goes in after the resume) did
// start: ended in its restart, it is the run's answer, no answer, whatever the last check says.
TEST(IfNeeded, ARerunEndedAfterItsResumeIsNoAnswer) {
    FakeProcessApi fp;
    machine::SetUnrepaired(fp);
    fp.failures = {{"AssignProcessToJobObject", 0, 5}, {"DuplicateHandle", 4, 5}};
    fp.tool.stdOutWrites = {Busy(1056)};
    fp.onToolRun = [](FakeProcessApi& f, int) {
        machine::Set(f, fake::Dword(1), win::SERVICE_AUTO_START, {win::SERVICE_STOPPED});
    };
    std::string out;
    const wrapper::Budget budget;
    const wrapper::Outcome outcome = wrapper::RunIfNeeded([&out](std::string_view bytes) { out += bytes; }, budget);
    EXPECT_EQ(fp.toolRuns, 2);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(
        outcome.text.view().rfind("no report: cannot mark the run of ics-repair.exe for later runs (DuplicateHandle, "
                                  "Windows error 5)",
                                  0),
        0u)
        << outcome.text.view();
}

// A rerun is decided on the budget before it is due: once what is left cannot hold the tool's worst case
// (after a long wait for the run lock, say), or when it could not start, the first run's report stands and
// the status follows the final check.
TEST(IfNeeded, ARerunThatCannotStartLeavesTheFirstRunsAnswer) {
    struct Case {
        const char* name;
        std::vector<fake::ProcessFailure> failures;
        std::size_t starts;  // CreateProcessW calls
        std::string stdErr;
    };
    const Case cases[] = {
        {"too little left", {}, 1, ""},
        {"its start fails",
         {{"CreateProcessW", 2, 2}},
         2,
         "ics-repair-run: cannot start ics-repair.exe from its own folder (CreateProcessW, Windows error 2)\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProcessApi fp;
        machine::SetUnrepaired(fp);
        fp.failures = c.failures;
        fp.tool.stdOutWrites = {Busy(1056)};
        // The first run leaves the service starting, and it comes up repaired.
        fp.onToolRun = [](FakeProcessApi& f, int) {
            machine::Set(f, fake::Dword(1), win::SERVICE_AUTO_START,
                         {win::SERVICE_START_PENDING, win::SERVICE_RUNNING});
        };
        std::string out;
        const wrapper::Budget budget;
        if (c.failures.empty()) {
            // The first run leaves 30 s less than a second one needs.
            fp.tool.runsFor = 60'000;
            fp.now += wrapper::kRunBudgetMs - wrapper::kRecordReserveMs - wrapper::kRestartNeedsMs - 30'000;
        }
        const wrapper::Outcome outcome = wrapper::RunIfNeeded([&out](std::string_view bytes) { out += bytes; }, budget);
        EXPECT_EQ(fp.starts.size(), c.starts);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.event, wrapper::RunEvent::Repaired);
        EXPECT_EQ(out, kUnrepaired + Busy(1056) + "Repaired\r\n");
        EXPECT_EQ(outcome.text, OneLine(out));
        EXPECT_EQ(fp.stdErr->bytes, c.stdErr);
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
    }
}

// Exactly the tool's worst case left after the first run is still time for the second.
TEST(IfNeeded, ARerunWithTheToolsWorstCaseLeftRuns) {
    FakeProcessApi fp;
    machine::SetUnrepaired(fp);
    fp.tool.stdOutWrites = {Busy(1056)};
    fp.laterRuns = {{{kSuccess}, "", 0}};
    fp.onToolRun = [](FakeProcessApi& f, int run) {
        machine::Set(f, fake::Dword(1), win::SERVICE_AUTO_START,
                     {run == 0 ? win::SERVICE_STOPPED : win::SERVICE_RUNNING});
    };
    const wrapper::Budget budget;
    fp.now += wrapper::kRunBudgetMs - wrapper::kRecordReserveMs - wrapper::kRestartNeedsMs;
    std::string out;
    const wrapper::Outcome outcome = wrapper::RunIfNeeded([&out](std::string_view bytes) { out += bytes; }, budget);
    EXPECT_EQ(fp.starts.size(), 2u);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(out, kUnrepaired + Busy(1056) + kSuccess + "Repaired\r\n");
    EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
}

// No rerun on a service that did not settle where the tool can act on it: it would be busy again.
TEST(IfNeeded, ABusyReportIsNotRunAgainOnAnUnsettledService) {
    const std::vector<win::DWORD> afterRun[] = {{win::SERVICE_START_PENDING}, {win::SERVICE_PAUSED}};
    for (const std::vector<win::DWORD>& states : afterRun) {
        FakeProcessApi fp;
        machine::SetUnrepaired(fp);
        fp.tool.stdOutWrites = {Busy(1056)};
        fp.onToolRun = [states](FakeProcessApi& f, int) {
            machine::Set(f, fake::Dword(1), win::SERVICE_AUTO_START, states);
        };
        const Ran run = IfNeeded(fp);
        EXPECT_EQ(fp.starts.size(), 1u) << states[0];
        EXPECT_EQ(run.status, 1) << states[0];
    }
    // Nor when the wait cannot read the service.
    FakeProcessApi fp;
    machine::SetUnrepaired(fp);
    fp.tool.stdOutWrites = {Busy(1056)};
    fp.failures = {{"QueryServiceStatus", 3, 5}};  // settle, check, then the rerun's wait
    IfNeeded(fp);
    EXPECT_EQ(fp.starts.size(), 1u);
}

TEST(IfNeeded, OtherReportsAreNotRunAgain) {
    const std::vector<fake::ScriptedTool> tools = {
        {{"Error: EOSError: System Error.  Code: 1058.\r\nThe service is disabled.\r\n"}, "", 0},
        {{"Error: EOSError: System Error.  Code: 10560.\r\nx\r\n"}, "", 0},
        {{"Error: Exception: Error opening key\r\n"}, "", 0},
        {{Busy(1056)}, "", 1},  // the same line, but the tool's reporting broke down
        {{"Successful\r\n"}, "", 0},
        {{}, "", 0},
    };
    for (const fake::ScriptedTool& tool : tools) {
        FakeProcessApi fp;
        machine::SetUnrepaired(fp);
        fp.tool = tool;
        IfNeeded(fp);
        EXPECT_EQ(fp.starts.size(), 1u) << (tool.stdOutWrites.empty() ? "" : tool.stdOutWrites[0]);
    }
}

// The status is the state at the end; when the last check cannot tell, the last report decides.
TEST(IfNeeded, TheStatusIsTheLastChecksOrElseTheLastReports) {
    enum class End { Repaired, NotRepaired, CannotCheck };
    struct Case {
        End end;
        fake::ScriptedTool tool;
        int status;
    };
    const fake::ScriptedTool success{{kSuccess}, "", 0};
    const fake::ScriptedTool error{{"Error: Exception: error starting service SharedAccess\r\n"}, "", 0};
    const fake::ScriptedTool noReport{{}, "", 0};
    const fake::ScriptedTool brokeDown{{kSuccess}, "", 1};
    const Case cases[] = {
        {End::Repaired, success, 0},      {End::Repaired, error, 0},     {End::Repaired, noReport, 0},
        {End::NotRepaired, success, 1},   {End::NotRepaired, error, 1},  {End::NotRepaired, noReport, 1},
        {End::CannotCheck, success, 0},   {End::CannotCheck, error, 1},  {End::CannotCheck, noReport, 2},
        {End::CannotCheck, brokeDown, 2}, {End::Repaired, brokeDown, 0},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        machine::SetUnrepaired(fp);
        fp.tool = c.tool;
        const End end = c.end;
        fp.onToolRun = [end](FakeProcessApi& f, int) {
            if (end == End::Repaired) machine::SetRepaired(f);
            if (end == End::CannotCheck) f.failures.push_back({"RegOpenKeyExW", 0, 5});
        };
        const Ran run = IfNeeded(fp);
        EXPECT_EQ(run.status, c.status) << static_cast<int>(c.end) << " " << c.tool.exitCode;
        const wrapper::RunEvent event = c.status == 0   ? wrapper::RunEvent::Repaired
                                        : c.status == 1 ? wrapper::RunEvent::NotRepaired
                                                        : wrapper::RunEvent::NoAnswer;
        EXPECT_EQ(run.event, event) << static_cast<int>(c.end) << " " << c.tool.exitCode;
        const std::string last = end == End::Repaired      ? "Repaired\r\n"
                                 : end == End::NotRepaired ? kUnrepaired
                                                           : "Cannot check: EnableRebootPersistConnection "
                                                             "(RegOpenKeyExW, Windows error 5)\r\n";
        EXPECT_TRUE(run.out.ends_with(last)) << run.out;
    }
}

// A run of the tool the wrapper could not bring to its end is no answer, whatever the last check says: the
// record gives the reason first, then the transcript.
TEST(IfNeeded, ARunWithoutAnAnswerIsStatusTwoWithItsReason) {
    struct Case {
        const char* name;
        std::vector<fake::ProcessFailure> failures;
        fake::ScriptedTool tool;
        std::string reason;
    };
    const Case cases[] = {
        {"not started",
         {{"CreateProcessW", 1, 2}},
         {{kSuccess}, "", 0},
         "no report: cannot start ics-repair.exe from its own folder (CreateProcessW, Windows error 2)"},
        {"past its deadline", {}, {{}, "", 0, 400'000'000}, "no report: the tool did not end within 300 s"},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        machine::SetUnrepaired(fp);
        fp.failures = c.failures;
        fp.tool = c.tool;
        const Ran run = IfNeeded(fp);
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_EQ(run.event, wrapper::RunEvent::NoAnswer) << c.name;
        EXPECT_EQ(run.text, c.reason + ", its output: " + OneLine(run.out)) << c.name;
        EXPECT_EQ(run.out, kUnrepaired + kUnrepaired) << c.name;
    }
    // A run that ended without a report line and a last check that cannot tell: the tool's own reason.
    FakeProcessApi fp;
    machine::SetUnrepaired(fp);
    fp.tool = {{kSuccess}, "", 3};
    fp.onToolRun = [](FakeProcessApi& f, int) { f.failures.push_back({"RegOpenKeyExW", 0, 5}); };
    const Ran run = IfNeeded(fp);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.text.starts_with("no report: the tool exited with status 3 after its report, its output: "))
        << run.text;
}

// A tool that writes far more than a record holds: the cut falls in its output, and the check lines, which
// decide the status, stay whole.
TEST(IfNeeded, TheRecordIsCutInTheToolsOutputNeverInACheckLine) {
    FakeProcessApi fp;
    machine::SetUnrepaired(fp);
    fp.tool.stdOutWrites = {"Error: " + std::string(100'000, 'x') + "\r\n"};
    const Ran run = IfNeeded(fp);
    EXPECT_EQ(run.status, 1);
    const std::string first = machine::kUnrepairedLine;
    EXPECT_TRUE(run.text.starts_with(first + " Error: xxx")) << run.text.substr(0, 200);
    EXPECT_TRUE(run.text.ends_with("xxx " + first)) << run.text.substr(run.text.size() - 200);
    EXPECT_EQ(run.text.size(), wrapper::kMaxRecordReport);
}

// A machine that cannot be checked at the start is repaired as the wrapper does without a mode.
TEST(IfNeeded, AFirstCheckThatCannotTellRunsTheTool) {
    FakeProcessApi fp;
    machine::SetUnrepaired(fp);
    fp.failures = {{"OpenSCManagerW", 2, 5}};  // the settle wait's first, then the check's
    fp.tool.stdOutWrites = {kSuccess};
    fp.onToolRun = Repairs;
    const Ran run = IfNeeded(fp);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Cannot check: SharedAccess (OpenSCManagerW, Windows error 5)\r\n" + kSuccess + "Repaired\r\n");
    EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: cannot check SharedAccess (OpenSCManagerW, Windows error 5)\r\n");
}

// What the tool left without a line end is ended, so that the check line stays a line of its own.
TEST(IfNeeded, TheCheckLineAfterAnUnfinishedLineStartsALineOfItsOwn) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"Runtime error 217 at 0000000140001234"}, "Runtime error 217 at 0000000140001234\r\n"},
        {{"Error: x\r"}, "Error: x\r\r\n"},
        {{"Error: x\r", "\n"}, "Error: x\r\n"},
        {{"Error: x\r\n", ""}, "Error: x\r\n"},
        {{"Error: x", " y"}, "Error: x y\r\n"},
        {{}, ""},
    };
    for (const auto& [writes, shown] : cases) {
        FakeProcessApi fp;
        machine::SetUnrepaired(fp);
        fp.tool.stdOutWrites = writes;
        const Ran run = IfNeeded(fp);
        EXPECT_EQ(run.out, kUnrepaired + shown + kUnrepaired) << shown;
    }
}

// The run's budget bounds every step: a wait gets what is left, and with nothing left the tool is not
// started and the record says which step ran out.
TEST(IfNeeded, TheStepsShareTheRunsBudget) {
    std::string out;
    const auto say = [&out](std::string_view bytes) { out += bytes; };
    {
        FakeProcessApi fp;
        machine::Set(fp, std::nullopt, win::SERVICE_DEMAND_START, {win::SERVICE_STOP_PENDING});
        const wrapper::Budget budget;
        fp.now += wrapper::kRunBudgetMs - wrapper::kRecordReserveMs - 1'000;  // 1 s left for the steps
        const win::ULONGLONG before = fp.now;
        const wrapper::Outcome outcome = wrapper::RunIfNeeded(say, budget);
        EXPECT_EQ(fp.now - before, 1'000u);  // four polls of 250 ms, then the bound
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(fp.starts.empty());
    }
    {
        // A bound that is no multiple of the poll: the last pause ends at the bound. (The service ends its
        // stop later, so that a wait that missed the bound would end too, and late.)
        FakeProcessApi fp;
        std::vector<win::DWORD> states(8, win::SERVICE_STOP_PENDING);
        states.push_back(win::SERVICE_STOPPED);
        machine::Set(fp, std::nullopt, win::SERVICE_DEMAND_START, states);
        const wrapper::Budget budget;
        fp.now += wrapper::kRunBudgetMs - wrapper::kRecordReserveMs - 1'100;  // 1.1 s left for the steps
        const win::ULONGLONG before = fp.now;
        const wrapper::Outcome outcome = wrapper::RunIfNeeded(say, budget);
        EXPECT_EQ(fp.now - before, 1'100u);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(fp.starts.empty());
    }
    {
        // 210 s left is still time for the tool: it is started, and the record keeps what it said.
        FakeProcessApi fp;
        machine::SetUnrepaired(fp);
        fp.tool.stdOutWrites = {kSuccess};
        fp.onToolRun = Repairs;
        const wrapper::Budget budget;
        fp.now += wrapper::kRunBudgetMs - wrapper::kRecordReserveMs - wrapper::kRestartNeedsMs;
        const wrapper::Outcome outcome = wrapper::RunIfNeeded(say, budget);
        EXPECT_EQ(fp.starts.size(), 1u);
        EXPECT_EQ(outcome.text.view().find("ran out while running the tool"), std::string::npos) << outcome.text.view();
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
    }
    FakeProcessApi fp;
    machine::SetUnrepaired(fp);
    const wrapper::Budget budget;
    fp.now += wrapper::kRunBudgetMs;
    const wrapper::Outcome outcome = wrapper::RunIfNeeded(say, budget);
    EXPECT_TRUE(fp.starts.empty());
    EXPECT_EQ(outcome.status, 2);
    const std::string tooLittle =
        "no report: the run's 480 s left too little to restart the service (0 s left, 210 s needed)";
    EXPECT_TRUE(outcome.text.view().starts_with(tooLittle + ", its output: ")) << outcome.text.view();
    EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + tooLittle + "\r\n");
    EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
}

// A Ctrl+C after the handler is set and before the tool's start: no tool starts, and the interruption is
// said on standard error and recorded, in either mode that runs the tool.
TEST(DefaultRun, AnInterruptionBeforeTheStartIsSaidAndStartsNothing) {
    using Mode = wrapper::Outcome (*)(const std::function<void(std::string_view)>&, const wrapper::Budget&);
    const std::pair<const char*, Mode> modes[] = {{"without a mode", wrapper::RunDefault},
                                                  {"/ifneeded", wrapper::RunIfNeeded}};
    for (const auto& [name, run] : modes) {
        SCOPED_TRACE(name);
        FakeProcessApi fp;
        machine::SetUnrepaired(fp);
        fp.tool.stdOutWrites = {"Successful\r\n"};
        std::string out;
        wrapper::Outcome outcome;
        {
            const wrapper::InterruptWatch watch;
            ASSERT_NE(fp.consoleHandler, nullptr);
            fp.consoleHandler(win::CTRL_C_EVENT);
            outcome = run([&out](std::string_view bytes) { out += bytes; }, wrapper::Budget());
        }
        EXPECT_TRUE(fp.starts.empty());
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.event, wrapper::RunEvent::NoAnswer);
        EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: the run was interrupted (Ctrl+C)\r\n");
        EXPECT_TRUE(outcome.text.view().starts_with("no report: the run was interrupted (Ctrl+C)"))
            << outcome.text.view();
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
    }
}

}  // namespace
