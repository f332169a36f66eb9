// The marker of a tool at work: held by the tool itself, so that it outlives a killed wrapper, and waited
// for by the next run once it has the lock, within the run's budget; in the fake's virtual time.
#include "wrapper/names/ToolMarker.h"

#include <gtest/gtest.h>

#include "MachineStates.h"
#include "WrapperRun.h"
#include "wrapper/run/ToolOutcome.h"

namespace {

using fake::FakeProcessApi;
using fake::kForever;
using wrapper_run::Calls;
using wrapper_run::RunFake;

const std::u16string kLog = u"C:\\Logs\\runs.log";
const std::string kStamp = "2026-12-20T05:35:12Z PC-0042 ";
const std::string kRanOut = "no report: the run's 480 s ran out while waiting for an earlier run's tool";

// The name is there exactly while the tool runs: the wrapper's own handle is closed once the tool has its
// copy, and the tool's goes with the tool. Only SYSTEM and Administrators may open it (to wait and to read
// its owner), the creator gets no implicit rights, and its owner is Administrators.
TEST(ToolMarker, TheToolHoldsTheMarkerWhileItRuns) {
    FakeProcessApi fp;
    fp.tool = {{"Successful\r\n"}, "", 0, 30'000, 0};
    bool markedWhileRunning = false;
    bool wrapperHoldsOne = true;
    fp.onToolRun = [&](FakeProcessApi& f, int) {
        markedWhileRunning = f.MarkerExists();
        wrapperHoldsOne = false;
        for (const auto& [value, handle] : f.handles)
            wrapperHoldsOne = wrapperHoldsOne || handle.object == "tool marker";
    };
    EXPECT_EQ(RunFake(fp), 0);
    EXPECT_TRUE(markedWhileRunning);
    EXPECT_FALSE(wrapperHoldsOne);
    EXPECT_TRUE(fp.process.holdsMarker);
    EXPECT_FALSE(fp.MarkerExists());
    EXPECT_EQ(fp.markerSecurity,
              "owner S-1-5-32-544, DACL: S-1-5-18 0x120000, S-1-5-32-544 0x120000, S-1-3-4 0x120000");
    EXPECT_EQ(fp.markerAccess, win::SYNCHRONIZE | win::READ_CONTROL);
    // Looked for after the lock, then made for the tool, always under the one global name.
    EXPECT_EQ(fp.markerNames, (std::vector<std::u16string>{wrapper::kToolMarkerName, wrapper::kToolMarkerName}));
    const auto at = [&](const std::string& call) { return std::find(fp.calls.begin(), fp.calls.end(), call); };
    EXPECT_LT(at("WaitForSingleObject(mutex copy, 455000)"), at("OpenEventW(Global\\ics-repair-tool-at-work)"));
    EXPECT_LT(at("OpenEventW(Global\\ics-repair-tool-at-work)"), at("CreateProcessW"));
}

// No tool at work: one look, no wait.
TEST(ToolMarker, WithoutAnEarlierToolTheRunGoesOnAtOnce) {
    FakeProcessApi fp;
    const win::ULONGLONG start = fp.now;
    EXPECT_EQ(wrapper::WaitForEarlierTool(460'000), std::nullopt);
    EXPECT_EQ(fp.now, start);
    EXPECT_EQ(Calls(fp, "OpenEventW").size(), 1u);
    EXPECT_TRUE(Calls(fp, "Sleep").empty());
    EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
}

// A wrapper killed while its tool works leaves the lock abandoned and the tool at work: the next run takes
// the lock at once, and its tool starts only after the earlier one has ended.
TEST(ToolMarker, AfterAnAbandonedLockTheToolStartsWhenTheEarlierOneHasEnded) {
    // The name is looked for every 250 ms: the tool starts at the first look that no longer finds it.
    const std::pair<win::ULONGLONG, win::ULONGLONG> cases[] = {{1, 250}, {249, 250}, {7'000, 7'000}, {90'001, 90'250}};
    for (const auto& [works, startsAfter] : cases) {
        FakeProcessApi fp;
        const win::ULONGLONG start = fp.now;
        fp.otherRun.abandonedLock = true;
        fp.otherRun.toolWorksUntil = start + works;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 0) << works;
        EXPECT_GE(fp.process.startedAt, start + works) << works;
        EXPECT_EQ(fp.process.startedAt, start + startsAfter) << works;
        EXPECT_EQ(fp.stdErr->bytes, "") << works;
        EXPECT_EQ(fp.files[kLog].bytes, kStamp + "0 Successful\r\n") << works;
    }
}

// An earlier tool that outlasts the wait: status 2 with the budget's reason, and no tool of this run.
TEST(ToolMarker, AnEarlierToolThatOutlastsTheWaitEndsTheRun) {
    {
        FakeProcessApi fp;
        fp.otherRun.toolWorksUntil = kForever;
        const win::ULONGLONG start = fp.now;
        const wrapper::MaybeFailure ranOut = wrapper::WaitForEarlierTool(10'100);
        ASSERT_TRUE(ranOut);
        EXPECT_EQ(wrapper::NoReportReason(*ranOut), kRanOut);
        EXPECT_EQ(ranOut->call, "");
        EXPECT_EQ(fp.now - start, 10'100u);
        EXPECT_EQ(fp.stdErr->bytes, "");
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
    }
    for (const std::vector<std::u16string>& mode :
         {std::vector<std::u16string>{u"/log", kLog}, std::vector<std::u16string>{u"/ifneeded", u"/log", kLog}}) {
        FakeProcessApi fp;
        fp.otherRun.abandonedLock = true;
        fp.otherRun.toolWorksUntil = kForever;
        EXPECT_EQ(RunFake(fp, mode), 2);
        EXPECT_TRUE(fp.starts.empty());
        EXPECT_EQ(fp.stdOut->bytes, "");
        EXPECT_EQ(fp.files[kLog].bytes, kStamp + "2 " + kRanOut + "\r\n");
    }
}

// /check only reads: it neither looks for nor waits for a tool at work, and answers at once.
TEST(ToolMarker, ACheckDoesNotWaitForAToolAtWork) {
    FakeProcessApi fp;
    machine::SetRepaired(fp);
    fp.otherRun.toolWorksUntil = kForever;
    const win::ULONGLONG start = fp.now;
    EXPECT_EQ(RunFake(fp, {u"/check"}), 0);
    EXPECT_EQ(fp.stdOut->bytes, "Repaired\r\n");
    EXPECT_TRUE(Calls(fp, "OpenEventW").empty());
    EXPECT_EQ(fp.now, start);
}

// A marker that cannot be looked for (a name taken by another kind of object, or denied) is a failure with
// the Windows error: the run does not guess that no tool is at work.
TEST(ToolMarker, AMarkerThatCannotBeLookedForEndsTheRun) {
    for (const win::DWORD error : {5u, 6u}) {
        FakeProcessApi fp;
        fp.failures = {{"OpenEventW", 0, error}};
        EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 2) << error;
        EXPECT_TRUE(fp.starts.empty()) << error;
        const std::string code = std::to_string(error);
        EXPECT_EQ(
            fp.stdErr->bytes,
            "ics-repair-run: cannot look for the tool of an earlier run (OpenEventW, Windows error " + code + ")\r\n")
            << error;
        EXPECT_EQ(fp.files[kLog].bytes,
                  kStamp + "2 no report: cannot look for the tool of an earlier run (OpenEventW, Windows error " +
                      code + ")\r\n")
            << error;
    }
}

}  // namespace
