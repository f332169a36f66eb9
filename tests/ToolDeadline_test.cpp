// The end and the deadline of the tool's run, in the fake's virtual time: the run ends the moment the tool
// does, whatever a process it started does with the output pipe; a tool that hangs is ended with what it
// started when its time is up; nothing ever waits on the pipe itself.
#include <gtest/gtest.h>

#include <algorithm>

#include "WrapperRun.h"
#include "wrapper/output/Interrupt.h"
#include "wrapper/run/ToolRun.h"

namespace {

using fake::FakeProcessApi;
using fake::kForever;
using wrapper_run::Calls;
using wrapper_run::RunFake;

const std::u16string kLog = u"C:\\Logs\\runs.log";
const std::string kLate = "no report: the tool did not end within 300 s";
const std::string kRecord = "2026-12-20T05:35:12Z PC-0042 ";

TEST(ToolDeadline, WhatEndsInTimeIsAwaitedAndWhatDoesNotIsEnded) {
    struct Case {
        const char* name;
        win::ULONGLONG runsFor, pipeHeldFor;
        bool inTime;
    };
    const Case cases[] = {
        {"quick", 0, 0, true},
        {"two minutes", 120'000, 0, true},
        {"just in time", 299'990, 0, true},
        {"in the last poll", 299'999, 0, true},
        {"what it started holds the pipe a while", 1'000, 200'000, true},
        {"what it started holds the pipe past the deadline", 1'000, 400'000, true},
        {"what it started holds the pipe for ever", 1'000, kForever, true},
        {"hangs", kForever, 0, false},
        {"just too late", 300'001, 0, false},
        {"both hang", kForever, kForever, false},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.tool = {{"Successful\r\n"}, "", 0, c.runsFor, c.pipeHeldFor};
        const win::ULONGLONG start = fp.now;
        const int status = RunFake(fp, {u"/log", kLog});
        // Handed on as it came, in every case.
        EXPECT_EQ(fp.stdOut->bytes, "Successful\r\n") << c.name;
        // What the tool started is ended with it, in every case: it may hold the pipe.
        EXPECT_EQ(Calls(fp, "TerminateJobObject"), std::vector<std::string>{"TerminateJobObject(job copy, 1460)"})
            << c.name;
        EXPECT_FALSE(fp.PipeWriteEndOpen()) << c.name;
        if (c.inTime) {
            EXPECT_EQ(status, 0) << c.name;
            EXPECT_EQ(fp.stdErr->bytes, "") << c.name;
            EXPECT_EQ(fp.files[kLog].bytes, kRecord + "0 Successful\r\n") << c.name;
            // Over when the tool is, to the millisecond.
            EXPECT_EQ(fp.now - start, c.runsFor) << c.name;
        } else {
            EXPECT_EQ(status, 2) << c.name;
            EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + kLate + "\r\n") << c.name;
            EXPECT_EQ(fp.files[kLog].bytes, kRecord + "2 " + kLate + ", its output: Successful\r\n") << c.name;
            EXPECT_EQ(fp.now - start, 300'000u) << c.name;
            // The end is awaited, for a while: it is asynchronous.
            EXPECT_EQ(Calls(fp, "WaitForSingleObject(process copy, 5000)").size(), 1u) << c.name;
        }
    }
}

// A report is read whenever it comes before the deadline, also in the last poll; a tool that ends after
// the deadline has not ended within it, whenever it wrote.
TEST(ToolDeadline, AReportWrittenBeforeTheDeadlineCounts) {
    struct Case {
        win::ULONGLONG writesAfter, runsFor;
        int status;
    };
    const Case cases[] = {
        {299'995, 299'997, 0}, {299'999, 299'999, 0}, {299'991, 299'991, 0}, {1'000, 299'995, 0}, {299'995, 300'001, 2},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.tool = {{"Successful\r\n"}, "", 0, c.runsFor, 0, c.writesAfter};
        EXPECT_EQ(RunFake(fp, {u"/log", kLog}), c.status) << c.runsFor;
        if (c.status == 0) {
            EXPECT_EQ(fp.stdOut->bytes, "Successful\r\n") << c.runsFor;
            EXPECT_EQ(fp.files[kLog].bytes, kRecord + "0 Successful\r\n") << c.runsFor;
        } else {
            EXPECT_EQ(fp.files[kLog].bytes, kRecord + "2 " + kLate + "\r\n") << c.runsFor;
        }
    }
}

// The wait is on the tool's process and the console's close, never a sleep: it ends at the tool's end, and
// while the pipe is open and empty it lasts one poll at most; after bytes the pipe is looked at again at once.
TEST(ToolDeadline, TheWaitIsOnTheToolAndEndsWithIt) {
    FakeProcessApi fp;
    fp.tool = {{"Successful\r\n"}, "", 0, 100'005, 0};
    const win::ULONGLONG start = fp.now;
    EXPECT_EQ(RunFake(fp), 0);
    EXPECT_EQ(fp.now - start, 100'005u);
    EXPECT_TRUE(Calls(fp, "Sleep").empty());
    EXPECT_TRUE(Calls(fp, "WaitForSingleObject(process").empty());
    const std::vector<std::string> waits = Calls(fp, "WaitForMultipleObjects(2, process");
    ASSERT_EQ(waits.size(), 10'002u);
    EXPECT_EQ(waits.front(), "WaitForMultipleObjects(2, process copy, 0)");
    for (std::size_t i = 1; i < waits.size(); ++i) {
        ASSERT_EQ(waits[i], "WaitForMultipleObjects(2, process copy, 10)") << i;
    }
}

// Once every write end of both pipes is closed, nothing more can come: one wait for the end, the deadline or
// the console's close, which ends it the moment it comes (the handler holds the process while the run records).
TEST(ToolDeadline, ClosedPipesLeaveOneWaitForTheEnd) {
    for (const bool closes : {false, true}) {
        SCOPED_TRACE(closes);
        FakeProcessApi fp;
        fp.tool = {{"Successful\r\n"}, "", 0, 100'000, 0};
        fp.tool.closesOutputs = true;
        const win::ULONGLONG start = fp.now;
        if (closes) fp.dueSignal = {{start + 1'234, win::CTRL_CLOSE_EVENT}};
        EXPECT_EQ(RunFake(fp), closes ? 2 : 0);
        EXPECT_EQ(Calls(fp, "WaitForMultipleObjects(2, process"),
                  (std::vector<std::string>{"WaitForMultipleObjects(2, process copy, 0)",
                                            "WaitForMultipleObjects(2, process copy, 300000)"}));
        EXPECT_EQ(fp.now - start, closes ? 1'234u + wrapper::kOutputCloseHoldMs : 100'000u);
        EXPECT_EQ(fp.stdOut->bytes, "Successful\r\n");
    }
}

// The caller sets the time and the words: less than 300 s when the run's budget has less left.
TEST(ToolDeadline, TheLimitAndItsReasonAreTheCallers) {
    FakeProcessApi fp;
    fp.tool = {{"Succ"}, "", 0, kForever, 0};
    const std::string late = "the run's 480 s ran out while running the tool";
    const win::ULONGLONG start = fp.now;
    std::string handedOn;
    const wrapper::ToolOutcome outcome =
        wrapper::RunTool([&handedOn](std::string_view bytes) { handedOn += bytes; }, {123'456, {late}});
    EXPECT_FALSE(outcome.complete);
    EXPECT_EQ(outcome.reason, "no report: " + late);
    EXPECT_EQ(outcome.output, "Succ");
    EXPECT_EQ(handedOn, "Succ");
    EXPECT_EQ(fp.now - start, 123'456u);
    // Said by the caller, from the outcome: nothing is said inside the run.
    EXPECT_EQ(fp.stdErr->bytes, "");
    ASSERT_EQ(outcome.said.size(), 1u);
    EXPECT_EQ(wrapper::Describe(outcome.said[0]), late);
    EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
}

// Without a job of its own (Windows 7 with the wrapper inside a job already), only the tool is ended, and
// the wrapper says so; a process it started that holds the pipe cannot hold the wrapper all the same.
TEST(ToolDeadline, WithoutAJobOnlyTheToolIsEnded) {
    struct Case {
        const char* name;
        std::vector<fake::ProcessFailure> failures;
        win::ULONGLONG pipeHeldFor;
        std::string jobError;
    };
    const Case cases[] = {
        {"no nested job", {{"AssignProcessToJobObject", 0, 5}}, 0, "AssignProcessToJobObject, Windows error 5"},
        {"no job at all", {{"CreateJobObjectW", 0, 1450}}, 0, "AssignProcessToJobObject, Windows error 1450"},
        {"what it started holds the pipe",
         {{"AssignProcessToJobObject", 0, 5}},
         kForever,
         "AssignProcessToJobObject, Windows error 5"},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.failures = c.failures;
        fp.tool = {{"Successful\r\n"}, "", 0, kForever, c.pipeHeldFor};
        const win::ULONGLONG start = fp.now;
        EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 2) << c.name;
        EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + kLate +
                                        "\r\nics-repair-run: cannot end what ics-repair.exe started: it has no job (" +
                                        c.jobError + ")\r\n")
            << c.name;
        EXPECT_EQ(Calls(fp, "TerminateProcess"), std::vector<std::string>{"TerminateProcess(process copy, 1460)"})
            << c.name;
        EXPECT_TRUE(Calls(fp, "TerminateJobObject").empty()) << c.name;
        EXPECT_EQ(fp.PipeWriteEndOpen(), c.pipeHeldFor != 0) << c.name;
        EXPECT_EQ(fp.now - start, 300'000u) << c.name;
        EXPECT_EQ(fp.files[kLog].bytes, kRecord + "2 " + kLate + ", its output: Successful\r\n") << c.name;
    }
}

// Without a job, a tool that ends by itself ends the run too, while what it started holds the pipe on.
TEST(ToolDeadline, WithoutAJobTheToolsEndStillEndsTheRun) {
    FakeProcessApi fp;
    fp.failures = {{"AssignProcessToJobObject", 0, 5}};
    fp.tool = {{"Successful\r\n"}, "", 0, 2'000, kForever};
    const win::ULONGLONG start = fp.now;
    EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 0);
    EXPECT_EQ(fp.now - start, 2'000u);
    EXPECT_TRUE(fp.PipeWriteEndOpen());
    EXPECT_EQ(fp.stdErr->bytes, "");
    EXPECT_EQ(fp.files[kLog].bytes, kRecord + "0 Successful\r\n");
}

// A tool that never stops writing meets the deadline too.
TEST(ToolDeadline, AToolThatKeepsWritingIsEnded) {
    FakeProcessApi fp;
    fp.tool = {std::vector<std::string>(400, std::string(100, 'x')), "", 0, kForever, 0};
    fp.readTakesMs = 1'000;
    EXPECT_EQ(RunFake(fp), 2);
    EXPECT_EQ(Calls(fp, "TerminateJobObject").size(), 1u);
    EXPECT_EQ(fp.stdOut->bytes.size(), 30'000u);
}

// A deadline already past leaves no wait: here a read of standard output outlasts the tool's time, and the
// read of standard error after it fails; the wait for the tool's end that follows waits 0 ms.
TEST(ToolDeadline, ADeadlinePastLeavesNoWait) {
    FakeProcessApi fp;
    fp.tool = {{"x"}, "!", 0, kForever, 0};
    fp.readTakesMs = 400'000;
    fp.failures = {{"ReadFile error", 1, 1450}};
    EXPECT_EQ(RunFake(fp), 2);
    const auto failed = std::find(fp.calls.begin(), fp.calls.end(), "ReadFile(error pipe read copy)");
    ASSERT_NE(failed, fp.calls.end());
    const auto wait = std::find_if(failed, fp.calls.end(), [](const std::string& call) {
        return call.starts_with("WaitForMultipleObjects(2, process copy");
    });
    ASSERT_NE(wait, fp.calls.end());
    EXPECT_EQ(*wait, "WaitForMultipleObjects(2, process copy, 0)");
}

// What the pipe still holds when the tool ends is read to its last byte, however it was written.
TEST(ToolDeadline, WhatThePipeHoldsAtTheEndIsRead) {
    FakeProcessApi fp;
    fp.tool = {std::vector<std::string>(50, std::string(1'000, 'x')), "", 0, 0, kForever};
    fp.tool.stdOutWrites.back() = "Successful\r\n";
    EXPECT_EQ(RunFake(fp), 2);
    EXPECT_EQ(fp.stdOut->bytes.size(), 49'012u);
    EXPECT_TRUE(fp.pipe.empty());
}

// The report of a tool that ended stands even when what it left cannot be ended; that is said.
TEST(ToolDeadline, WhatTheToolLeftThatCannotBeEndedIsSaid) {
    FakeProcessApi fp;
    fp.failures = {{"TerminateJobObject", 0, 5}};
    fp.tool = {{"Successful\r\n"}, "", 0, 1'000, kForever};
    EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 0);
    EXPECT_EQ(fp.stdErr->bytes,
              "ics-repair-run: cannot end what ics-repair.exe left running (TerminateJobObject, Windows error 5)\r\n");
    EXPECT_EQ(fp.files[kLog].bytes, kRecord + "0 Successful\r\n");
    EXPECT_TRUE(fp.PipeWriteEndOpen());
}

// A tool that cannot be ended at its deadline is said, with the call that failed; without a job, a tool
// that ended by itself in the moment before TerminateProcess (which then fails with access denied) is no
// failure.
TEST(ToolDeadline, WhatCannotBeEndedAtTheDeadlineIsSaidWithItsCall) {
    struct Case {
        const char* name;
        std::vector<fake::ProcessFailure> failures;
        bool endsBeforeTerminate;
        std::string lines;
    };
    const std::string noJob =
        "ics-repair-run: cannot end what ics-repair.exe started: it has no job (AssignProcessToJobObject, Windows "
        "error 5)\r\n";
    const Case cases[] = {
        {"job",
         {{"TerminateJobObject", 0, 5}},
         false,
         "ics-repair-run: cannot end ics-repair.exe (TerminateJobObject, Windows error 5)\r\n"},
        {"no job",
         {{"AssignProcessToJobObject", 0, 5}, {"TerminateProcess", 0, 6}},
         false,
         noJob + "ics-repair-run: cannot end ics-repair.exe (TerminateProcess, Windows error 6)\r\n"},
        {"no job, just ended", {{"AssignProcessToJobObject", 0, 5}}, true, noJob},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.failures = c.failures;
        fp.tool = {{"Successful\r\n"}, "", 0, kForever, 0};
        fp.tool.endsBeforeTerminate = c.endsBeforeTerminate;
        EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 2) << c.name;
        EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + kLate + "\r\n" + c.lines) << c.name;
        EXPECT_EQ(fp.files[kLog].bytes, kRecord + "2 " + kLate + ", its output: Successful\r\n") << c.name;
        // After a failed TerminateProcess, whether the tool has ended is looked at without a wait.
        const auto terminate = std::find(fp.calls.begin(), fp.calls.end(), "TerminateProcess(process copy, 1460)");
        if (terminate == fp.calls.end()) continue;
        ASSERT_NE(terminate + 1, fp.calls.end()) << c.name;
        EXPECT_EQ(*(terminate + 1), "WaitForSingleObject(process copy, 0)") << c.name;
    }
}

// The last read of what the pipe holds, after several short reads, ends at a read that takes nothing: a
// process the tool left (here one this program cannot end: no job) that writes nothing for ever cannot hold
// the run; what came before it counts.
TEST(ToolDeadline, TheLastReadsEndAtAReadThatTakesNothing) {
    FakeProcessApi fp;
    fp.failures = {{"AssignProcessToJobObject", 0, 5}};
    fp.tool = {{"Succ", "ess", "ful\r\n", "\r\n"}, "", 0, 0, kForever};
    fp.tool.emptyWrites = kForever;
    EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 0);
    EXPECT_EQ(fp.stdOut->bytes, "Successful\r\n");
    EXPECT_EQ(fp.files[kLog].bytes, kRecord + "0 Successful\r\n");
    EXPECT_EQ(Calls(fp, "ReadFile").size(), 4u);
}

}  // namespace
