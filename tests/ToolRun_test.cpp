#include "wrapper/run/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "FakeProcessApi.h"
#include "WrapperRun.h"
#include "tool/ServiceManager.h"
#include "wrapper/Wrapper.h"

namespace {

using fake::FakeProcessApi;

const std::u16string kLog = u"\\\\server\\ics$\\runs.log";
const std::string kStamp = "2026-12-20T05:35:12Z PC-0042 ";

// A standard handle the wrapper does not have (null) or that is invalid is passed to the tool as missing,
// without a copy: INVALID_HANDLE_VALUE is also the pseudo handle of the process itself, and a copy of it
// would hand the tool a handle to the wrapper's process.
TEST(ToolRun, NullOrInvalidStandardHandlesAreNotCopied) {
    struct Case {
        const char* name;
        bool missing;
        bool invalid;
    };
    const Case cases[] = {{"null", true, false}, {"invalid", false, true}};
    for (const Case& c : cases) {
        FakeProcessApi fp;
        for (std::optional<fake::StdDevice>* device : {&fp.stdIn, &fp.stdErr}) {
            if (c.missing) device->reset();
            if (c.invalid) (*device)->invalid = true;
        }
        fp.tool.stdOutWrites = {"Successful\r\n"};
        const wrapper::ToolOutcome outcome = wrapper::RunTool([](std::string_view) {}, {300'000, "late"});
        EXPECT_TRUE(outcome.complete) << c.name;
        ASSERT_EQ(fp.starts.size(), 1u) << c.name;
        EXPECT_EQ(fp.starts[0].stdIn, "none") << c.name;
        EXPECT_EQ(fp.starts[0].stdErr, "error pipe write copy") << c.name;
        EXPECT_EQ(fp.starts[0].inherited, (std::multiset<std::string>{"error pipe write", "pipe write"})) << c.name;
        const auto copies = std::count_if(fp.calls.begin(), fp.calls.end(), [](const std::string& call) {
            return call.rfind("DuplicateHandle(std", 0) == 0;
        });
        EXPECT_EQ(copies, 0) << c.name;
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{}) << c.name;
    }
}

// Only the first 4096 bytes of the output are kept for the status and the record; all of it is handed on.
// Empty lines at the end of the report leave the record, so a line right after the kept bytes would show
// in it (as blanks for the empty lines before it) if it were kept; whether it comes in the read that
// crosses the limit or in a read of its own.
TEST(ToolRun, OnlyTheFirst4096BytesFeedTheStatusAndTheRecord) {
    const std::string head = "Error: x\r\n";
    std::string kept = head;
    while (kept.size() < wrapper::kKeptOutput) kept += "\r\n";
    ASSERT_EQ(kept.size(), wrapper::kKeptOutput);
    const std::string beyond = "t\r\n";
    const std::vector<std::vector<std::string>> splits = {
        {kept + beyond},
        {kept.substr(0, 4000), kept.substr(4000) + beyond},
        {kept, beyond},
        {"Successful\r\n" + kept.substr(12), beyond},
    };
    for (const std::vector<std::string>& writes : splits) {
        FakeProcessApi fp;
        fp.tool.stdOutWrites = writes;
        const bool success = writes[0].rfind("Successful\r\n", 0) == 0;
        EXPECT_EQ(wrapper::RunWrapper({u"/log", kLog}), success ? 0 : 1) << writes.size();
        std::string all;
        for (const std::string& piece : writes) all += piece;
        EXPECT_EQ(fp.stdOut->bytes, all) << writes.size();
        EXPECT_EQ(fp.files[kLog].bytes, kStamp + (success ? "0 Successful\r\n" : "1 Error: x\r\n")) << writes.size();
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{}) << writes.size();
    }
}

// After a failed read the pipe is closed first, so that a tool still writing gets an error instead of
// waiting on a full pipe, and then the tool is waited for with what is left of its time; one that does not
// end is ended at the deadline, and the record keeps the read's reason. Either way the run ends through the
// one end: its job is ended, also when the tool ended in time (what it left could run on).
TEST(ToolRun, AfterAFailedReadThePipeIsClosedAndTheToolAwaited) {
    const std::string readFailure = "cannot read the output of ics-repair.exe (ReadFile, Windows error 1450)";
    const std::string reason =
        "2 no report: cannot read the output of ics-repair.exe (ReadFile, Windows error 1450)\r\n";
    for (const win::ULONGLONG runsFor : {win::ULONGLONG{50'000}, win::ULONGLONG{0}, fake::kForever}) {
        FakeProcessApi fp;
        fp.failures = {{"ReadFile", 1, 1450}};
        fp.tool = {{"Successful\r\n"}, "", 0, runsFor, 0};
        const win::ULONGLONG start = fp.now;
        EXPECT_EQ(wrapper_run::RunFake(fp, {u"/log", kLog}), 2) << runsFor;
        EXPECT_EQ(fp.files[kLog].bytes, kStamp + reason) << runsFor;
        const auto at = [&](const std::string& call) { return std::find(fp.calls.begin(), fp.calls.end(), call); };
        const auto failedRead = at("ReadFile(pipe read copy)");
        const auto closed = at("CloseHandle(pipe read copy)");
        const auto errorClosed = at("CloseHandle(error pipe read copy)");
        const auto wait = at("WaitForMultipleObjects(2, process copy, 300000)");
        EXPECT_LT(failedRead, closed) << runsFor;
        EXPECT_LT(closed, wait) << runsFor;
        EXPECT_LT(errorClosed, wait) << runsFor;
        EXPECT_NE(wait, fp.calls.end()) << runsFor;
        if (runsFor == fake::kForever) {
            EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + readFailure +
                                            "\r\nics-repair-run: no report: the tool did not end within 300 s\r\n");
            EXPECT_EQ(wrapper_run::Calls(fp, "TerminateJobObject").size(), 1u);
            EXPECT_EQ(fp.now - start, 300'000u);
            // A tool ended at its deadline is waited for, to see it gone; one seen ending is not.
            EXPECT_EQ(wrapper_run::Calls(fp, "WaitForSingleObject(process copy, 5000)").size(), 1u);
        } else {
            EXPECT_TRUE(wrapper_run::Calls(fp, "WaitForSingleObject(process copy, 5000)").empty()) << runsFor;
            EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + readFailure + "\r\n") << runsFor;
            EXPECT_EQ(wrapper_run::Calls(fp, "TerminateJobObject").size(), 1u) << runsFor;
            EXPECT_EQ(fp.now - start, runsFor) << runsFor;
        }
    }
}

// What the tool writes to standard error comes through a pipe of its own, unchanged, and is handed on only
// after every byte it wrote to standard output before it: in one look at the pipes, all of standard output's
// reads come first.
TEST(ToolRun, StandardErrorFollowsWhatTheToolWroteBeforeIt) {
    FakeProcessApi fp;
    const std::string report = "Exception EInOutError in module ics-repair.exe at 0000000140001000.\r\n\x82\r\n";
    fp.tool = {{"Error: a", "b", "c\r\n"}, report, 1, 10'000, 0};
    std::vector<std::string> said;
    const wrapper::ToolOutcome outcome = wrapper::RunTool(
        [&](std::string_view bytes) { said.push_back("out " + std::string(bytes)); }, {300'000, "late"});
    EXPECT_TRUE(outcome.complete);
    EXPECT_EQ(outcome.output, "Error: abc\r\n");
    EXPECT_EQ(said, (std::vector<std::string>{"out Error: a", "out b", "out c\r\n"}));
    EXPECT_EQ(fp.stdErr->bytes, report);
    const auto at = [&](const std::string& call) { return std::find(fp.calls.begin(), fp.calls.end(), call); };
    const auto lastOutRead = std::find(fp.calls.rbegin(), fp.calls.rend(), "ReadFile(pipe read copy)");
    ASSERT_NE(lastOutRead, fp.calls.rend());
    EXPECT_LT(std::prev(lastOutRead.base()), at("ReadFile(error pipe read copy)"));
    EXPECT_LT(at("ReadFile(error pipe read copy)"), at("WaitForMultipleObjects(1, process copy, 0)"));
}

// A look at or a read of the pipe for standard error that fails is the run's reason, as one of standard
// output's is; the run ends through the one end.
TEST(ToolRun, AFailedReadOfStandardErrorIsTheReason) {
    const fake::ProcessFailure failures[] = {{"PeekNamedPipe error", 1, 1450}, {"ReadFile error", 1, 1450}};
    for (const fake::ProcessFailure& failure : failures) {
        FakeProcessApi fp;
        fp.failures = {failure};
        fp.tool = {{"Successful\r\n"}, "text", 0, 10'000, 0};
        const wrapper::ToolOutcome outcome = wrapper::RunTool([](std::string_view) {}, {300'000, "late"});
        const std::string call = failure.name == "ReadFile error" ? "ReadFile" : "PeekNamedPipe";
        EXPECT_FALSE(outcome.complete) << call;
        EXPECT_EQ(outcome.reason,
                  "no report: cannot read the output of ics-repair.exe (" + call + ", Windows error 1450)")
            << call;
        EXPECT_EQ(wrapper_run::Calls(fp, "TerminateJobObject").size(), 1u) << call;
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{}) << call;
    }
}

// A wait that fails ends the run through the one end as well: the job is ended and the tool awaited, and
// the record says why.
TEST(ToolRun, AFailedWaitEndsTheJobAndWaits) {
    FakeProcessApi fp;
    fp.failures = {{"WaitForMultipleObjects tool", 1, 6}};
    fp.tool = {{"Successful\r\n"}, "", 0, fake::kForever, 0};
    const wrapper::ToolOutcome outcome = wrapper::RunTool([](std::string_view) {}, {300'000, "late"});
    const std::string failure = "cannot wait for ics-repair.exe (WaitForMultipleObjects, Windows error 6)";
    EXPECT_FALSE(outcome.complete);
    EXPECT_EQ(outcome.reason, "no report: " + failure);
    ASSERT_EQ(outcome.said.size(), 1u);
    EXPECT_EQ(wrapper::Describe(outcome.said[0]), failure);
    EXPECT_EQ(wrapper_run::Calls(fp, "TerminateJobObject"),
              std::vector<std::string>{"TerminateJobObject(job copy, 1460)"});
    EXPECT_EQ(wrapper_run::Calls(fp, "WaitForSingleObject(process copy, 5000)").size(), 1u);
    EXPECT_TRUE(fp.process.endedAt.has_value());
    EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
}

// The tool's time counts from before its start: a start that takes a second leaves it a second less.
TEST(ToolRun, ASlowStartCountsAgainstTheToolsTime) {
    FakeProcessApi fp;
    fp.createTakesMs = 1'000;
    fp.tool = {{"Succ"}, "", 0, fake::kForever, 0};
    const win::ULONGLONG start = fp.now;
    const wrapper::ToolOutcome outcome = wrapper::RunTool([](std::string_view) {}, {300'000, {"late"}});
    EXPECT_EQ(outcome.reason, "no report: late");
    EXPECT_EQ(fp.process.endedAt, start + 300'000);
    EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
}

// The tool is started only when the budget holds its worst case (210 s: its two 60 s waits, its stop and
// start requests of up to 30 s each, 30 s for the rest); else the run says why, in whole seconds of what was
// left, and the machine is not touched.
static_assert(wrapper::kToolWaitMs == ServiceManager::kServiceWaitBoundMs, "the tool's own wait bound");
TEST(ToolRun, ARestartIsStartedOnlyWhenItCanFinish) {
    struct Case {
        win::ULONGLONG left;
        bool starts;
        std::string reason;
    };
    const std::string tooLittle = "no report: the run's 480 s left too little to restart the service (";
    const Case cases[] = {
        {210'000, true, ""},
        {209'999, false, tooLittle + "209 s left, 210 s needed)"},
        {150'000, false, tooLittle + "150 s left, 210 s needed)"},
        {4'000, false, tooLittle + "4 s left, 210 s needed)"},
        {0, false, tooLittle + "0 s left, 210 s needed)"},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        const wrapper::Budget budget;
        fp.now += wrapper::kRunBudgetMs - wrapper::kRecordReserveMs - c.left;
        const wrapper::ToolOutcome outcome = wrapper::RunToolWithin(budget, [](std::string_view) {});
        EXPECT_EQ(fp.starts.size(), c.starts ? 1u : 0u) << c.left;
        EXPECT_EQ(outcome.complete, c.starts) << c.left;
        EXPECT_EQ(outcome.reason, c.reason) << c.left;
        if (!c.starts) {
            ASSERT_EQ(outcome.said.size(), 1u) << c.left;
            EXPECT_EQ(wrapper::NoReportReason(outcome.said[0]), c.reason) << c.left;
            EXPECT_TRUE(wrapper_run::Calls(fp, "CreateEventExW").empty()) << c.left;
        }
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{}) << c.left;
    }
}

// A pipe that holds a single byte is read as it comes: a tool that writes one byte and then hangs has it
// handed on, and kept for the record, before its deadline ends it.
TEST(ToolRun, ASingleByteInAPipeIsReadAsItComes) {
    for (const bool toStdErr : {false, true}) {
        FakeProcessApi fp;
        fp.tool = {toStdErr ? std::vector<std::string>{} : std::vector<std::string>{"x"}, toStdErr ? "!" : "", 0,
                   fake::kForever, 0};
        std::vector<std::string> said;
        const wrapper::ToolOutcome outcome =
            wrapper::RunTool([&](std::string_view bytes) { said.push_back(std::string(bytes)); }, {300'000, "late"});
        EXPECT_FALSE(outcome.complete) << toStdErr;
        EXPECT_EQ(said, toStdErr ? std::vector<std::string>{} : std::vector<std::string>{"x"}) << toStdErr;
        EXPECT_EQ(outcome.output, toStdErr ? "" : "x") << toStdErr;
        EXPECT_EQ(fp.stdErr->bytes, toStdErr ? "!" : "") << toStdErr;
    }
}

// A pipe's bytes go on in reads of at most 4 KiB (a buffer on the stack), however much it holds.
TEST(ToolRun, WhatAPipeHoldsGoesOnIn4KiBReads) {
    FakeProcessApi fp;
    fp.tool.stdOutWrites = {std::string(10'000, 'x')};
    std::vector<std::size_t> sizes;
    const wrapper::ToolOutcome outcome =
        wrapper::RunTool([&](std::string_view bytes) { sizes.push_back(bytes.size()); }, {300'000, "late"});
    EXPECT_TRUE(outcome.complete);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4'096, 4'096, 1'808}));
}

// A pipe closed is no end while the other is open: what the tool writes later to standard output is handed on
// as it comes, not at the tool's end.
TEST(ToolRun, OnePipeClosedLeavesTheOtherReadAsItComes) {
    FakeProcessApi fp;
    fp.tool = {{"Successful\r\n"}, "", 0, 100'000, 0};
    fp.tool.writesAfter = 1'000;
    fp.tool.closesStdErrAtStart = true;
    const win::ULONGLONG start = fp.now;
    win::ULONGLONG handedOnAt = 0;
    const wrapper::ToolOutcome outcome =
        wrapper::RunTool([&](std::string_view) { handedOnAt = fp.now; }, {300'000, "late"});
    EXPECT_TRUE(outcome.complete);
    EXPECT_EQ(outcome.output, "Successful\r\n");
    EXPECT_LT(handedOnAt - start, 2'000u);
}

}  // namespace
