// The deadline of the tool's run, in the fake's virtual time: a tool that hangs, or a process it started
// that holds its output pipe, is ended 300 s after the start, and nothing ever waits on the pipe itself.
#include <gtest/gtest.h>

#include "WrapperRun.h"
#include "fleet/ToolRun.h"

namespace {

using fake::FakeProcessApi;
using fake::kForever;
using wrapper_run::Calls;
using wrapper_run::RunFake;

const std::u16string kLog = u"C:\\Logs\\runs.log";
const std::string kLate = "no report: the tool did not end within 300 s";

TEST(ToolDeadline, WhatEndsInTimeIsAwaitedAndWhatDoesNotIsEnded) {
    struct Case {
        const char* name;
        win::process::ULONGLONG runsFor, pipeHeldFor;
        bool inTime;
    };
    const Case cases[] = {
        {"quick", 0, 0, true},
        {"two minutes", 120'000, 0, true},
        {"just in time", 299'990, 0, true},
        {"what it started holds the pipe a while", 1'000, 200'000, true},
        {"hangs", kForever, 0, false},
        {"just too late", 300'020, 0, false},
        {"what it started holds the pipe for ever", 1'000, kForever, false},
        {"both hang", kForever, kForever, false},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.tool = {{"Successful\r\n"}, "", 0, c.runsFor, c.pipeHeldFor};
        const win::process::ULONGLONG start = fp.now;
        const int status = RunFake(fp, {u"/log", kLog});
        // Handed on as it came, in every case.
        EXPECT_EQ(fp.stdOut->bytes, "Successful\r\n") << c.name;
        if (c.inTime) {
            EXPECT_EQ(status, 0) << c.name;
            EXPECT_EQ(fp.stdErr->bytes, "") << c.name;
            EXPECT_TRUE(Calls(fp, "TerminateJobObject").empty()) << c.name;
            EXPECT_LE(fp.now - start, std::max(c.runsFor, c.pipeHeldFor) + fleet::kPipePollMs) << c.name;
        } else {
            EXPECT_EQ(status, 2) << c.name;
            EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + kLate + "\r\n") << c.name;
            EXPECT_EQ(fp.files[kLog].bytes, "2026-12-20T05:35:12Z PC-0042 2 " + kLate + ", its output: Successful\r\n")
                << c.name;
            EXPECT_EQ(Calls(fp, "TerminateJobObject"), std::vector<std::string>{"TerminateJobObject(job copy, 1460)"})
                << c.name;
            // The tool and what it started are gone, within the deadline and a poll.
            EXPECT_FALSE(fp.PipeWriteEndOpen()) << c.name;
            EXPECT_GE(fp.now - start, 300'000u) << c.name;
            EXPECT_LE(fp.now - start, 300'000u + fleet::kPipePollMs) << c.name;
        }
    }
}

// The pipe is only read when it holds bytes (the fake reports a read that would wait), so bytes that come
// late are handed on, and the wait for the tool's end gets what is left of the 300 s.
TEST(ToolDeadline, ThePipeIsPolledAndTheWaitGetsWhatIsLeft) {
    FakeProcessApi fp;
    fp.tool = {{"Successful\r\n"}, "", 0, 100'000, 0};
    EXPECT_EQ(RunFake(fp), 0);
    const std::vector<std::string> waits = Calls(fp, "WaitForSingleObject(process");
    ASSERT_EQ(waits.size(), 1u);
    // The pipe ends when the tool does, so the wait for its end begins then.
    EXPECT_EQ(waits[0], "WaitForSingleObject(process copy, 200000)");
    EXPECT_EQ(Calls(fp, "Sleep(10)").size(), 10'000u);
}

// Without a job of its own (Windows 7 with the wrapper inside a job already), only the tool is ended, and
// the wrapper says so; a process it started that holds the pipe cannot hold the wrapper all the same.
TEST(ToolDeadline, WithoutAJobOnlyTheToolIsEnded) {
    struct Case {
        const char* name;
        std::vector<fake::ProcessFailure> failures;
        win::process::ULONGLONG pipeHeldFor;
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
        const win::process::ULONGLONG start = fp.now;
        EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 2) << c.name;
        EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + kLate +
                                        "\r\nics-repair-run: cannot end what ics-repair.exe started: it has no job (" +
                                        c.jobError + ")\r\n")
            << c.name;
        EXPECT_EQ(Calls(fp, "TerminateProcess"), std::vector<std::string>{"TerminateProcess(process copy, 1460)"})
            << c.name;
        EXPECT_TRUE(Calls(fp, "TerminateJobObject").empty()) << c.name;
        EXPECT_EQ(fp.PipeWriteEndOpen(), c.pipeHeldFor != 0) << c.name;
        EXPECT_LE(fp.now - start, 300'000u + fleet::kPipePollMs) << c.name;
        EXPECT_EQ(fp.files[kLog].bytes, "2026-12-20T05:35:12Z PC-0042 2 " + kLate + ", its output: Successful\r\n")
            << c.name;
    }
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

}  // namespace
