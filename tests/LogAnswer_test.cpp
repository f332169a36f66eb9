// The log's calls run on a thread of their own, bounded: a log that does not answer (a share whose server is
// gone) costs the run at most kLogAnswerMs, never the network's own timeouts one after another.
#include <gtest/gtest.h>

#include <algorithm>

#include "FakeProcessApi.h"
#include "WrapperRun.h"
#include "wrapper/base/Budget.h"
#include "wrapper/base/StdErr.h"
#include "wrapper/names/LogLock.h"
#include "wrapper/output/Interrupt.h"
#include "wrapper/report/LogFile.h"
#include "wrapper/report/Texts.h"
#include "wrapper/run/ToolOutcome.h"

namespace {

using fake::FakeProcessApi;
using wrapper_run::Calls;
using wrapper_run::RunFake;

const std::u16string kLog = u"\\\\fs\\ics-logs$\\";
const std::u16string kFile = u"\\\\fs\\ics-logs$\\PC-0042.log";
const std::string kRecord = "2026-12-20T05:35:12Z PC-0042 0 Successful\r\n";
const std::string kNoAnswer = "the log did not answer within 15 s";

// The run's end fits in what the budget keeps back for it: a tool ended at the budget, the log's lock, and
// the log's calls.
static_assert(wrapper::kEndWaitMs + wrapper::kLogLockWaitMs + wrapper::kLogAnswerMs == wrapper::kRecordReserveMs);

bool IsLogCall(const std::string& call) {
    for (const char* prefix : {"GetFileAttributesW", "CreateFileW", "GetFileInformationByHandle", "ReadFile(file",
                               "WriteFile(file", "CloseHandle(file", "CloseHandle(folder", "Sleep"}) {
        if (call.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

std::size_t LogCalls(const std::vector<std::string>& calls) {
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), IsLogCall));
}

// A record within the whole time the end of a run gives it.
wrapper::LogWrite Append(const std::u16string& log) {
    wrapper::EndClock end(wrapper::kRecordMs, {});
    return wrapper::AppendRecord(log, 0, "Successful\r\n", end);
}

// Every call that may wait for the log is made on the log's thread, which the run waits for.
TEST(LogAnswer, TheLogsCallsRunOnTheirOwnThread) {
    FakeProcessApi fp;
    fp.folders = {u"\\\\fs\\ics-logs$"};
    fp.files[kFile].bytes = "torn";
    fp.tool.stdOutWrites = {"Successful\r\n"};
    EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 0);
    EXPECT_EQ(fp.files[kFile].bytes, "torn\r\n" + kRecord);
    EXPECT_EQ(fp.logThreadsStarted, 1u);
    EXPECT_EQ(Calls(fp, "WaitForMultipleObjects(2, worker thread copy"),
              std::vector<std::string>{"WaitForMultipleObjects(2, worker thread copy, 14000)"});
    // The folder's open and look, the file's open, the folder's look again, the file's look, read and write, the
    // two closes.
    EXPECT_EQ(LogCalls(fp.threadCalls), 9u);
    EXPECT_EQ(LogCalls(fp.calls), LogCalls(fp.threadCalls));
    // Each thread's handle closed, the log's among them.
    EXPECT_EQ(Calls(fp, "CloseHandle(worker thread copy)").size(), Calls(fp, "CreateThread").size());
    EXPECT_TRUE(Calls(fp, "CancelSynchronousIo").empty());
}

// The log answers late, or never: the wait ends after 14 s, what still waits is cancelled, and the thread gets
// 1 s more; one that still has not ended is given up. Nothing is written, the run's status stays, and it is
// said. An answer within the bound writes the record.
TEST(LogAnswer, ALogThatDoesNotAnswerCostsFifteenSecondsAtMost) {
    struct Case {
        const char* name;
        win::ULONGLONG blocksFor;
        std::vector<fake::ProcessFailure> failures;
        bool written;
        win::ULONGLONG took;
        bool ran;  // the thread's calls were made (failing once cancelled)
    };
    const Case cases[] = {
        {"answers at once", 0, {}, true, 0, true},
        {"answers after 13.9 s", 13'900, {}, true, 13'900, true},
        {"answers after 14 s", 14'000, {}, true, 14'000, true},
        {"answers after 14.5 s: cancelled", 14'500, {}, false, 14'000, true},
        {"never answers: cancelled", fake::kForever, {}, false, 14'000, true},
        {"never answers, the cancel fails: given up",
         fake::kForever,
         {{"CancelSynchronousIo", 0, 6}},
         false,
         15'000,
         false},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.folders = {u"\\\\fs\\ics-logs$"};
        fp.logThreadBlocks = c.blocksFor;
        fp.failures = c.failures;
        const win::ULONGLONG start = fp.now;
        const wrapper::LogWrite write = Append(kLog);
        EXPECT_EQ(fp.now - start, c.took) << c.name;
        EXPECT_EQ(fp.files[kFile].bytes, c.written ? kRecord : "") << c.name;
        if (c.written) {
            EXPECT_FALSE(write.failure) << c.name;
        } else {
            ASSERT_TRUE(write.failure) << c.name;
            EXPECT_EQ(wrapper::Describe(*write.failure), kNoAnswer) << c.name;
            EXPECT_EQ(write.refused, "") << c.name;
        }
        EXPECT_EQ(Calls(fp, "CancelSynchronousIo").size(), c.written ? 0u : 1u) << c.name;
        EXPECT_EQ(Calls(fp, "WaitForMultipleObjects(1, worker thread copy").size(), c.written ? 1u : 2u) << c.name;
        EXPECT_EQ(LogCalls(fp.threadCalls) > 0, c.ran) << c.name;
        // Cancelled, its calls failed: none of them made a file.
        EXPECT_EQ(fp.files[kFile].opens.size(), c.written ? 1u : 0u) << c.name;
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{}) << c.name;
    }
}

// A thread given up makes no further call: its stalled call (the attribute read, an open, a look, the read of
// the log's end) returns after the run said "not recorded" and released the log's lock, and nothing follows
// but the closes of what it holds. (A write in progress is the one call that may still land.)
TEST(LogAnswer, AThreadGivenUpMakesNoFurtherCall) {
    struct Case {
        std::u16string log;
        int stallsAt;
        std::string stalled;
        bool readDenied = false;  // the open for reading is refused, and one for appending only follows
    };
    const std::u16string kFolderFile = u"\\\\fs\\ics-logs$\\runs.log";
    const Case cases[] = {
        {kLog, 1, "CreateFileW(\"\\\\fs\\ics-logs$\\\")"},
        {kLog, 2, "GetFileInformationByHandle(folder copy)"},
        {kLog, 3, "CreateFileW(\"\\\\fs\\ics-logs$\\PC-0042.log\")"},
        {kLog, 3, "CreateFileW(\"\\\\fs\\ics-logs$\\PC-0042.log\")", true},
        {kLog, 4, "GetFileInformationByHandle(folder copy)"},
        {kLog, 5, "GetFileInformationByHandle(file copy)"},
        {kLog, 6, "ReadFile(file copy)"},
        {kFolderFile, 1, "GetFileAttributesW(\"\\\\fs\\ics-logs$\\runs.log\")"},
        {kFolderFile, 2, "CreateFileW(\"\\\\fs\\ics-logs$\\runs.log\")"},
        {kFolderFile, 3, "GetFileInformationByHandle(file copy)"},
        {kFolderFile, 4, "ReadFile(file copy)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stalled);
        FakeProcessApi fp;
        fp.folders = {u"\\\\fs\\ics-logs$"};
        fp.files[kFile].bytes = fp.files[kFolderFile].bytes = "old\r\n";
        fp.logThreadStallsAt = c.stallsAt;
        fp.readDenied = c.readDenied;
        fp.failures = {{"CancelSynchronousIo", 0, 5}};
        const win::ULONGLONG start = fp.now;
        const wrapper::LogWrite write = Append(c.log);
        EXPECT_EQ(fp.now - start, 15'000u);
        ASSERT_TRUE(write.failure);
        EXPECT_EQ(wrapper::Describe(*write.failure), kNoAnswer);
        const std::size_t before = fp.threadCalls.size();
        fp.ReturnStalledCall();
        ASSERT_GT(fp.threadCalls.size(), before);
        EXPECT_EQ(fp.threadCalls[before], c.stalled);
        for (std::size_t i = before + 1; i < fp.threadCalls.size(); ++i) {
            EXPECT_EQ(fp.threadCalls[i].rfind("CloseHandle(", 0), 0u) << fp.threadCalls[i];
        }
        EXPECT_EQ(fp.files[kFile].bytes, "old\r\n");
        EXPECT_EQ(fp.files[kFolderFile].bytes, "old\r\n");
        EXPECT_TRUE(fp.logLock.writesHeld.empty());
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
    }
}

// A call may complete before its cancel takes effect: what the thread did then stands, a record written or a
// log refused, and nothing is said of an answer missed.
TEST(LogAnswer, ACallThatCompletesDespiteItsCancelStands) {
    for (const win::DWORD names : {1u, 2u}) {
        FakeProcessApi fp;
        fp.folders = {u"\\\\fs\\ics-logs$"};
        fp.files[kFile].names = names;
        fp.logThreadBlocks = fake::kForever;
        fp.ioCompletesDespiteCancel = true;
        const wrapper::LogWrite write = Append(kLog);
        EXPECT_EQ(Calls(fp, "CancelSynchronousIo").size(), 1u);
        EXPECT_EQ(fp.files[kFile].bytes, names == 1 ? kRecord : "") << names;
        EXPECT_EQ(write.failure.has_value(), names != 1) << names;
        EXPECT_EQ(write.refused, names == 1 ? "" : wrapper::texts::kReportRefusedHardLink) << names;
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{}) << names;
    }
}

// A wait that fails is a failure of its own, said with its call, once the thread is cancelled; a thread that
// ends all the same stands. Without a thread the calls run on the run's own, unbounded: a record late is
// better than none.
TEST(LogAnswer, AFailedWaitOrNoThread) {
    {
        FakeProcessApi fp;
        fp.folders = {u"\\\\fs\\ics-logs$"};
        fp.logThreadBlocks = fake::kForever;
        fp.failures = {{"WaitForMultipleObjects", 1, 6}};
        const wrapper::LogWrite write = Append(kLog);
        ASSERT_TRUE(write.failure);
        EXPECT_EQ(wrapper::Describe(*write.failure),
                  "cannot wait for the log's calls (WaitForMultipleObjects, Windows error 6)");
        EXPECT_EQ(fp.files[kFile].bytes, "");
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
    }
    {
        FakeProcessApi fp;
        fp.folders = {u"\\\\fs\\ics-logs$"};
        fp.failures = {{"WaitForMultipleObjects", 1, 6}};
        EXPECT_FALSE(Append(kLog).failure);
        EXPECT_EQ(fp.files[kFile].bytes, kRecord);
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
    }
    FakeProcessApi fp;
    fp.folders = {u"\\\\fs\\ics-logs$"};
    fp.logThreadBlocks = fake::kForever;
    fp.failures = {{"CreateThread", 0, 8}};
    EXPECT_FALSE(Append(kLog).failure);
    EXPECT_EQ(fp.files[kFile].bytes, kRecord);
    EXPECT_EQ(LogCalls(fp.threadCalls), 0u);
    EXPECT_GT(LogCalls(fp.calls), 0u);
    EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
}

// With less left than the record's 20 s (a console closed), the lock's wait gets its 5 s share of it and the
// thread 14 fifteenths of the rest, the last fifteenth going to the cancel; the line gives the seconds the
// thread had, rounded up.
TEST(LogAnswer, WithLittleLeftTheLockAndTheThreadShareIt) {
    struct Case {
        win::DWORD endMs;
        bool lockHeld;
        std::string lockWait;
        std::string threadWait;
        std::string stdErr;
    };
    const Case cases[] = {
        {3'001, false, "750", "2800", "the log did not answer within 4 s"},
        {4'000, true, "1000", "2800",
         "another record was still being written after 5 s, this one is written without the log's lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endMs);
        FakeProcessApi fp;
        fp.folders = {u"\\\\fs\\ics-logs$"};
        if (c.lockHeld) {
            fp.logLock.otherHoldsUntil = fake::kForever;
        } else {
            fp.logThreadBlocks = fake::kForever;
        }
        wrapper::EndClock end(c.endMs, {});
        const wrapper::LogWrite write = wrapper::AppendRecord(kLog, 0, "Successful\r\n", end);
        if (write.failure) wrapper::Say(*write.failure);
        EXPECT_EQ(Calls(fp, "WaitForMultipleObjects(1, log mutex copy"),
                  std::vector<std::string>{"WaitForMultipleObjects(1, log mutex copy, " + c.lockWait + ")"});
        ASSERT_FALSE(Calls(fp, "WaitForMultipleObjects(1, worker thread copy").empty());
        EXPECT_EQ(Calls(fp, "WaitForMultipleObjects(1, worker thread copy")[0],
                  "WaitForMultipleObjects(1, worker thread copy, " + c.threadWait + ")");
        EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + c.stdErr + "\r\n");
    }
}

// A whole run: the run's status, the line on standard error, the record's wait under the log's lock.
TEST(LogAnswer, ARunWhoseLogDoesNotAnswer) {
    FakeProcessApi fp;
    fp.tool.stdOutWrites = {"Error: x\r\n"};
    fp.logThreadBlocks = fake::kForever;
    win::ULONGLONG before = 0;
    fp.onToolRun = [&](FakeProcessApi& f, int) { before = f.now; };
    EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 1);
    EXPECT_EQ(fp.stdOut->bytes, "Error: x\r\n");
    EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + kNoAnswer + "\r\n");
    EXPECT_EQ(fp.now - before, 14'000u);
    EXPECT_TRUE(fp.logLock.writesHeld.empty());
}

// Windows ends the process 5 s after its console's close: the event goes first, in the run's own words (it
// cannot know the record's fate), and the record gets what is left, its lock's wait and its thread's both
// cut to it. So with a share that does not answer, and with another run holding the log's lock.
TEST(LogAnswer, AClosedConsolesEventComesFirstAndTheRunEndsInTime) {
    for (const bool lockHeld : {false, true}) {
        SCOPED_TRACE(lockHeld);
        FakeProcessApi fp;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        fp.tool.runsFor = 100'000;
        fp.logThreadBlocks = fake::kForever;
        if (lockHeld) fp.logLock.otherHoldsUntil = fake::kForever;
        win::ULONGLONG closedAt = 0;
        fp.onToolRun = [&](FakeProcessApi& f, int) {
            f.consoleHandler(win::CTRL_CLOSE_EVENT);
            closedAt = f.now;
        };
        EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 2);
        EXPECT_LT(fp.now - closedAt, wrapper::kOutputCloseHoldMs);
        ASSERT_EQ(fp.events.size(), 1u);
        EXPECT_EQ(fp.events[0].id & 0xFFFF, 1003u);
        ASSERT_EQ(fp.events[0].strings.size(), 1u);
        EXPECT_EQ(std::string(fp.events[0].strings[0].begin(), fp.events[0].strings[0].end()),
                  "no report: the run was interrupted (its console was closed), its output: Successful");
        const auto call = [&fp](const std::string& prefix) {
            return std::find_if(fp.calls.begin(), fp.calls.end(),
                                [&prefix](const std::string& made) { return made.rfind(prefix, 0) == 0; });
        };
        EXPECT_LT(call("ReportEventW"), call("GetComputerNameExW"));
        // The fake's share answers a thread started without the lock.
        EXPECT_EQ(fp.files[kFile].bytes.empty(), !lockHeld);
    }
}

// A close that comes while the record waits (for another run's record under the log's lock, for a share that
// does not answer, for a thread not ended after its cancel) wakes that wait: the event goes at once, in the
// run's own words, and the record gets what is left of the 4 s after the close.
TEST(LogAnswer, ACloseWhileTheRecordWaitsSendsTheEventAtOnce) {
    struct Case {
        const char* name;
        bool lockHeld;
        std::vector<fake::ProcessFailure> failures;
        win::ULONGLONG closesAfter;  // the tool's end
        bool written;
    };
    const Case cases[] = {
        {"the lock's wait", true, {}, 500, true},
        {"the thread's wait", false, {}, 1'000, false},
        {"the wait after the cancel", false, {{"CancelSynchronousIo", 0, 6}}, 14'500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProcessApi fp;
        fp.folders = {u"\\\\fs\\ics-logs$"};
        fp.tool.stdOutWrites = {"Successful\r\n"};
        fp.failures = c.failures;
        if (c.lockHeld) {
            fp.logLock.otherHoldsUntil = fake::kForever;
        } else {
            fp.logThreadBlocks = fake::kForever;
        }
        win::ULONGLONG closesAt = 0;
        fp.onToolRun = [&](FakeProcessApi& f, int) {
            closesAt = f.now + c.closesAfter;
            f.dueSignal = {{closesAt, win::CTRL_CLOSE_EVENT}};
        };
        RunFake(fp, {u"/log", kLog});
        EXPECT_EQ(fp.dueSignalCameAt, closesAt);
        EXPECT_LE(fp.now - closesAt, wrapper::kOutputCloseHoldMs - 1'000);
        ASSERT_EQ(fp.events.size(), 1u);
        EXPECT_EQ(fp.events[0].strings, std::vector<std::u16string>{u"Successful"});
        const auto call = [&fp](const std::string& prefix) {
            return std::find_if(fp.calls.begin(), fp.calls.end(),
                                [&prefix](const std::string& made) { return made.rfind(prefix, 0) == 0; });
        };
        // Before the record's end: the log's lock is closed as it ends.
        EXPECT_LT(call("ReportEventW"), call("CloseHandle(log mutex copy)"));
        EXPECT_EQ(fp.files[kFile].bytes, c.written ? kRecord : "");
    }
}

}  // namespace
