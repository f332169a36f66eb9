#include "fleet/Converge.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "FakeProcessApi.h"
#include "MachineStates.h"

namespace {

using fake::FakeProcessApi;
namespace wp = win::process;

const std::string kUnrepaired = std::string(machine::kUnrepairedLine) + "\r\n";
const std::string kSuccess = "Successful\r\n";
std::string Busy(int code) {
    return "Error: EOSError: System Error.  Code: " + std::to_string(code) + ".\r\nThe service is busy.\r\n";
}

struct Outcome {
    int status;
    std::string out;         // what the wrapper said on standard output
    std::string transcript;  // what it kept for the record
};

Outcome IfNeeded(FakeProcessApi& fp) {
    std::string out;
    const fleet::ModeOutcome outcome = fleet::RunIfNeeded([&out](std::string_view bytes) { out += bytes; });
    EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
    return {outcome.status, out, outcome.transcript};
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
        const fleet::ModeOutcome outcome = fleet::RunCheck([&out](std::string_view bytes) { out += bytes; });
        EXPECT_EQ(outcome.status, c.status) << c.name;
        EXPECT_EQ(out, c.line + "\r\n") << c.name;
        EXPECT_EQ(outcome.transcript, out) << c.name;
        EXPECT_TRUE(fp.starts.empty()) << c.name;
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{}) << c.name;
    }
}

TEST(IfNeeded, ARepairedMachineIsNotTouched) {
    FakeProcessApi fp;
    machine::SetRepaired(fp);
    const Outcome run = IfNeeded(fp);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Repaired\r\n");
    EXPECT_EQ(run.transcript, run.out);
    EXPECT_TRUE(fp.starts.empty());
    EXPECT_EQ(fp.machine.accessRequests.size(), 3u);  // one check, read access only
}

// Run, the tool would stop a running service it then cannot start again.
TEST(IfNeeded, ADisabledServiceIsNotTouched) {
    for (const wp::DWORD state : {wp::SERVICE_RUNNING, wp::SERVICE_STOPPED, wp::SERVICE_START_PENDING}) {
        FakeProcessApi fp;
        machine::Set(fp, fake::Dword(1), wp::SERVICE_DISABLED, {state});
        const Outcome run = IfNeeded(fp);
        EXPECT_EQ(run.status, 1) << state;
        EXPECT_EQ(run.out.rfind("Not repaired: SharedAccess start type is disabled", 0), 0u) << run.out;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        EXPECT_TRUE(fp.starts.empty()) << state;
        EXPECT_EQ(std::count(fp.calls.begin(), fp.calls.end(), "Sleep(250)"), 0) << state;
    }
}

TEST(IfNeeded, AMachineThatNeedsItIsRepairedOnceAndCheckedAgain) {
    FakeProcessApi fp;
    machine::SetUnrepaired(fp);
    fp.tool.stdOutWrites = {"Succ", "essful\r\n"};
    fp.onToolRun = Repairs;
    const Outcome run = IfNeeded(fp);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kUnrepaired + kSuccess + "Repaired\r\n");
    EXPECT_EQ(run.transcript, run.out);
    EXPECT_EQ(fp.starts.size(), 1u);
    // Check, run, check: the tool starts after the first check's reads and before the second's.
    const auto start = std::find(fp.calls.begin(), fp.calls.end(), "CreateProcessW");
    EXPECT_EQ(std::count(fp.calls.begin(), start, "QueryServiceStatus"), 1);
    EXPECT_EQ(std::count(start, fp.calls.end(), "QueryServiceStatus"), 1);
}

// Starting or stopping at the wrapper's start: waited for, polling, before the tool runs.
TEST(IfNeeded, APendingServiceIsWaitedForBeforeTheRun) {
    for (const wp::DWORD pending : {wp::SERVICE_START_PENDING, wp::SERVICE_STOP_PENDING}) {
        const wp::DWORD settled = pending == wp::SERVICE_START_PENDING ? wp::SERVICE_RUNNING : wp::SERVICE_STOPPED;
        FakeProcessApi fp;
        // The check sees the first state, the wait the next ones.
        machine::Set(fp, std::nullopt, wp::SERVICE_AUTO_START, {pending, pending, pending, pending, settled});
        fp.tool.stdOutWrites = {kSuccess};
        fp.onToolRun = Repairs;
        const wp::ULONGLONG before = fp.now;
        const Outcome run = IfNeeded(fp);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(fp.now - before, 3 * 250u) << pending;
        const auto start = std::find(fp.calls.begin(), fp.calls.end(), "CreateProcessW");
        ASSERT_NE(start, fp.calls.end());
        EXPECT_EQ(std::count(fp.calls.begin(), start, "QueryServiceStatus"), 5) << pending;
        EXPECT_EQ(std::count(fp.calls.begin(), start, "Sleep(250)"), 3) << pending;
        // The wait asks only for the state.
        EXPECT_EQ(fp.machine.accessRequests[4], (fake::AccessRequest{"OpenServiceW", wp::SERVICE_QUERY_STATUS}));
    }
}

TEST(IfNeeded, TheWaitEndsAfterSixtySecondsAndTheToolRunsAnyway) {
    FakeProcessApi fp;
    machine::Set(fp, std::nullopt, wp::SERVICE_AUTO_START, {wp::SERVICE_START_PENDING});
    fp.tool.stdOutWrites = {Busy(1056)};
    fp.laterRuns = {{{Busy(1056)}, "", 0}};
    const wp::ULONGLONG before = fp.now;
    const Outcome run = IfNeeded(fp);
    // Two waits, each bounded: before the first run and before the second.
    EXPECT_EQ(fp.now - before, 2 * fleet::kSettleBoundMs);
    EXPECT_EQ(fp.starts.size(), 2u);
    EXPECT_EQ(run.status, 1);
}

// A wait that cannot read the service does not hold the run: the tool's report and the last check tell.
TEST(IfNeeded, AServiceTheWaitCannotReadIsNotWaitedFor) {
    for (const char* call : {"OpenSCManagerW", "OpenServiceW", "QueryServiceStatus"}) {
        FakeProcessApi fp;
        machine::Set(fp, std::nullopt, wp::SERVICE_AUTO_START, {wp::SERVICE_START_PENDING});
        fp.failures = {{call, 2, 5}};  // the first check's call succeeds, the wait's fails
        fp.tool.stdOutWrites = {kSuccess};
        fp.onToolRun = Repairs;
        const Outcome run = IfNeeded(fp);
        EXPECT_EQ(run.status, 0) << call;
        EXPECT_EQ(fp.starts.size(), 1u) << call;
        EXPECT_EQ(Count(fp, "Sleep(250)"), 0u) << call;
        EXPECT_EQ(fp.stdErr->bytes, "") << call;
    }
}

TEST(IfNeeded, StatesThatAreNotPendingAreNotWaitedFor) {
    for (const wp::DWORD state :
         {wp::SERVICE_STOPPED, wp::SERVICE_PAUSED, wp::SERVICE_PAUSE_PENDING, wp::SERVICE_CONTINUE_PENDING}) {
        FakeProcessApi fp;
        machine::Set(fp, fake::Dword(1), wp::SERVICE_AUTO_START, {state});
        fp.tool.stdOutWrites = {kSuccess};
        IfNeeded(fp);
        EXPECT_EQ(fp.starts.size(), 1u) << state;
        EXPECT_EQ(Count(fp, "Sleep(250)"), 0u) << state;
        EXPECT_EQ(fp.machine.accessRequests.size(), 6u) << state;  // two checks, no wait
    }
}

// A service busy under the tool (1056, 1061, 1062): one more run after the wait, never a third.
TEST(IfNeeded, ABusyReportIsRunOnceMore) {
    for (const int code : {1056, 1061, 1062}) {
        FakeProcessApi fp;
        machine::SetUnrepaired(fp);
        fp.tool.stdOutWrites = {Busy(code)};
        fp.laterRuns = {{{kSuccess}, "", 0}};
        fp.onToolRun = [](FakeProcessApi& f, int run) {
            // The first run leaves the service starting; the wait sees it run; the second run repairs.
            if (run == 0)
                machine::Set(f, fake::Dword(1), wp::SERVICE_AUTO_START,
                             {wp::SERVICE_START_PENDING, wp::SERVICE_RUNNING});
            if (run == 1) machine::SetRepaired(f);
        };
        const Outcome run = IfNeeded(fp);
        EXPECT_EQ(run.status, 0) << code;
        EXPECT_EQ(run.out, kUnrepaired + Busy(code) + kSuccess + "Repaired\r\n") << code;
        EXPECT_EQ(fp.starts.size(), 2u) << code;
        EXPECT_EQ(Count(fp, "Sleep(250)"), 1u) << code;
    }
    FakeProcessApi fp;
    machine::SetUnrepaired(fp);
    fp.tool.stdOutWrites = {Busy(1056)};
    const Outcome run = IfNeeded(fp);
    EXPECT_EQ(fp.starts.size(), 2u);
    EXPECT_EQ(run.out, kUnrepaired + Busy(1056) + Busy(1056) + kUnrepaired);
    EXPECT_EQ(run.status, 1);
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
        const Outcome run = IfNeeded(fp);
        EXPECT_EQ(run.status, c.status) << static_cast<int>(c.end) << " " << c.tool.exitCode;
        const std::string last = end == End::Repaired      ? "Repaired\r\n"
                                 : end == End::NotRepaired ? kUnrepaired
                                                           : "Cannot check: EnableRebootPersistConnection "
                                                             "(RegOpenKeyExW, Windows error 5)\r\n";
        EXPECT_TRUE(run.out.ends_with(last)) << run.out;
    }
}

// A machine that cannot be checked at the start is repaired as the wrapper does without a mode.
TEST(IfNeeded, AFirstCheckThatCannotTellRunsTheTool) {
    FakeProcessApi fp;
    machine::SetUnrepaired(fp);
    fp.failures = {{"OpenSCManagerW", 1, 5}};
    fp.tool.stdOutWrites = {kSuccess};
    fp.onToolRun = Repairs;
    const Outcome run = IfNeeded(fp);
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
        {{}, ""},
    };
    for (const auto& [writes, shown] : cases) {
        FakeProcessApi fp;
        machine::SetUnrepaired(fp);
        fp.tool.stdOutWrites = writes;
        const Outcome run = IfNeeded(fp);
        EXPECT_EQ(run.out, kUnrepaired + shown + kUnrepaired) << shown;
    }
}

}  // namespace
