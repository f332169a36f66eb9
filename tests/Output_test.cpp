// The wrapper's own output: a standard output or error that takes nothing holds no run, bytes wait in order
// up to their bound, a console gets the tool's text as UTF-16, and an interrupted run is recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FakeProcessApi.h"
#include "MachineStates.h"
#include "WrapperRun.h"
#include "wrapper/output/ConsoleText.h"
#include "wrapper/output/Interrupt.h"
#include "wrapper/output/Output.h"
#include "wrapper/run/ToolOutcome.h"

namespace {

using fake::FakeProcessApi;
using wrapper_run::RunFake;

const std::u16string kLog = u"\\\\server\\ics$\\runs.log";
const std::string kStamp = "2026-12-20T05:35:12Z PC-0042 ";
const std::string kNotAllWritten =
    "ics-repair-run: its standard output did not take all it was given in time: the rest was not written\r\n";
const std::string kLogRefused = "ics-repair-run: cannot open the log file (CreateFileW, Windows error 5)\r\n";

std::uint32_t EventId(const FakeProcessApi& fp) {
    return fp.events.size() == 1 ? fp.events[0].id & 0xFFFF : 0;
}

std::ptrdiff_t At(const FakeProcessApi& fp, const std::string& prefix) {
    const auto found = std::find_if(fp.calls.begin(), fp.calls.end(),
                                    [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    return found - fp.calls.begin();
}

// A handle that never takes what it is given: the run still ends, its record and event within a short wait
// after the tool, and the write is only let go, never waited for without a bound.
TEST(Output, AStandardHandleThatTakesNothingHoldsNoRun) {
    struct Case {
        const char* name;
        std::vector<win::ULONGLONG> writeBlocks;  // standard output's write, then standard error's
        bool console;                             // standard output is a console (held by a selection)
        bool logRefused;                          // a line on standard error
        std::string stdOut, stdErr;
        std::string record;
    };
    const Case cases[] = {
        {"standard output", {fake::kForever}, false, false, "", kNotAllWritten, "0 Successful\r\n"},
        {"a console held by a selection", {fake::kForever}, true, false, "", kNotAllWritten, "0 Successful\r\n"},
        // The line that says so goes to standard error, which takes it.
        {"standard output, and a line", {fake::kForever}, false, true, "", kLogRefused + kNotAllWritten, ""},
        {"standard error", {0, fake::kForever}, false, true, "Successful\r\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProcessApi fp;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        fp.writeBlocks = c.writeBlocks;
        fp.stdOut->console = c.console;
        if (c.logRefused) fp.files[kLog].refuseOpen = win::ERROR_ACCESS_DENIED;
        const win::ULONGLONG start = fp.now;
        EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 0);
        EXPECT_EQ(fp.stdOut->bytes, c.stdOut);
        EXPECT_EQ(fp.stdOut->text, u"");
        EXPECT_EQ(fp.stdErr->bytes, c.stdErr);
        EXPECT_EQ(fp.files[kLog].bytes, c.record.empty() ? "" : kStamp + c.record);
        EXPECT_EQ(EventId(fp), 1001u);
        // The order wait, the end's wait and the last line's, at most.
        EXPECT_LE(fp.now - start, wrapper::kOutputOrderWaitMs + wrapper::kOutputEndWaitMs + wrapper::kOutputLastLineMs);
        EXPECT_LT(At(fp, "ReportEventW"), At(fp, "SleepConditionVariableSRW(2000)"));
    }
}

// Bytes wait in the order they came while a write is in progress, up to the bound; what passes it is let go
// and said.
TEST(Output, WhatWaitsIsWrittenInOrderUpToItsBound) {
    FakeProcessApi fp;
    const std::string waiting(wrapper::kOutputQueueBytes, 'b');
    fp.tool.stdOutWrites = {"A", waiting, "past the bound"};
    fp.writeBlocks = {1'500};
    EXPECT_EQ(RunFake(fp), 2);
    EXPECT_EQ(fp.stdOut->bytes, "A" + waiting);
    EXPECT_EQ(fp.stdOut->writeSizes, (std::vector<std::size_t>{1, waiting.size()}));
    EXPECT_EQ(fp.stdErr->bytes, kNotAllWritten);
}

// One handle's earlier bytes come before the other's later ones, as a console or a pipe that both go to
// shows them; a handle that is slow but takes them is waited for.
TEST(Output, TheTwoHandlesKeepTheOrderOfWhatIsSaid) {
    FakeProcessApi fp;
    fp.tool.stdOutWrites = {"Successful\r\n"};
    fp.files[kLog].refuseOpen = win::ERROR_ACCESS_DENIED;
    fp.writeBlocks = {wrapper::kOutputOrderWaitMs / 2};
    EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 0);
    EXPECT_EQ(fp.stdOut->bytes, "Successful\r\n");
    EXPECT_EQ(fp.stdErr->bytes, kLogRefused);
    EXPECT_LT(At(fp, "WriteFile(stdout"), At(fp, "WriteFile(stderr"));
}

// Without a thread of its own, or a wait that can tell, the run goes on as before.
TEST(Output, AThreadOrAWaitThatFailsChangesNothingElse) {
    struct Case {
        const char* call;
        std::string stdOut;
    };
    const Case cases[] = {{"CreateThread", "Successful\r\n"}, {"SleepConditionVariableSRW", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        FakeProcessApi fp;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        fp.writeBlocks = {100};  // the end waits for it
        fp.failures = {{c.call, 0, 8}};
        EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 0);
        EXPECT_EQ(fp.stdOut->bytes, c.stdOut);
        EXPECT_EQ(fp.files[kLog].bytes, kStamp + "0 Successful\r\n");
        EXPECT_EQ(EventId(fp), 1001u);
    }
}

// A console gets the tool's ANSI text as UTF-16, a character split across two reads whole.
TEST(Output, AConsoleGetsTheToolsTextReadable) {
    struct Case {
        const char* name;
        win::UINT codePage;
        std::vector<std::string> writes;
        std::u16string text;
    };
    const Case cases[] = {
        {"1252", 1252, {"Error: \xE9t\xE9\r\n"}, u"Error: \u00E9t\u00E9\r\n"},
        {"1251", 1251, {"\xC0\xC1\r\n"}, u"\u0410\u0411\r\n"},
        {"932, a character in two reads", 932, {"Error: \x82", "\xA0\r\n"}, u"Error: \u80A0\r\n"},
        {"932, a last byte that no other follows", 932, {"Error\x82"}, u"Error\uFFFD"},
        {"UTF-8 as the ANSI code page, a character in two reads", win::CP_UTF8, {"\xC3", "\xA9\r\n"}, u"\u00E9\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProcessApi fp;
        fp.ansiCodePage = c.codePage;
        fp.stdOut->console = true;
        fp.tool.stdOutWrites = c.writes;
        RunFake(fp);
        EXPECT_EQ(fp.stdOut->text, c.text);
        EXPECT_EQ(fp.stdOut->bytes, "");
    }
}

TEST(Output, AConsoleThatRefusesTheTextIsSaidOnce) {
    FakeProcessApi fp;
    fp.stdOut->console = true;
    fp.tool.stdOutWrites = {"Succ", "essful\r\n"};
    fp.failures = {{"WriteConsoleW", 0, win::ERROR_INVALID_HANDLE}};
    EXPECT_EQ(RunFake(fp), 0);
    EXPECT_EQ(fp.stdErr->bytes,
              "ics-repair-run: cannot write its standard output (WriteConsoleW, Windows error 6)\r\n");
}

TEST(Output, WholeCharactersEndBeforeACharacterThatHasNotAllCome) {
    wrapper::CharacterBytes utf8;
    utf8.utf8 = true;
    wrapper::CharacterBytes dbcs{false, {0x81, 0x9F, 0xE0, 0xFC}};
    const wrapper::CharacterBytes single;
    struct Case {
        std::string bytes;
        const wrapper::CharacterBytes& shape;
        std::size_t whole;
    };
    const Case cases[] = {
        {"a\xC3", utf8, 1},        {"a\xC3\xA9", utf8, 3},
        {"\xE2\x82", utf8, 0},     {"\xE2\x82\xAC", utf8, 3},
        {"\xF0\x9F\x98", utf8, 0}, {"\xF0\x9F\x98\x80", utf8, 4},
        {"\x80\x80", utf8, 2},     {"\x82\xA0\x82", dbcs, 2},
        {"\x82\x82", dbcs, 2},     {"\x82\x82\x82", dbcs, 2},
        {"a\xE0", dbcs, 1},        {"\xA1\x82", dbcs, 1},
        {"\x82", single, 1},       {"", dbcs, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(wrapper::WholeCharacters(c.bytes, c.shape), c.whole) << c.bytes;
}

// What Output did with lines said straight to it ("o..." to standard output, "e..." to standard error) and
// its End: the clock after each line and after End, from the start, and which handle each write went to.
struct Said {
    std::vector<win::ULONGLONG> at;
    std::string order;  // 'o' or 'e'
};

Said SayAndEnd(FakeProcessApi& fp, const std::vector<std::string>& lines) {
    const win::ULONGLONG start = fp.now;
    Said said;
    {
        wrapper::Output output;
        for (const std::string& line : lines) {
            if (line[0] == 'o') {
                output.ToStdOut(line.substr(1));
            } else {
                output.ToStdErr(line.substr(1));
            }
            said.at.push_back(fp.now - start);
        }
        output.End();
        said.at.push_back(fp.now - start);
    }
    for (const std::string& call : fp.calls) {
        if (call.rfind("WriteFile(stdout", 0) == 0 || call.rfind("WriteConsoleW(stdout", 0) == 0) said.order += 'o';
        if (call.rfind("WriteFile(stderr", 0) == 0) said.order += 'e';
    }
    return said;
}

// docs/wrapper.md: one handle is waited for before the other's write, 1 s in all; at the end standard output gets
// 2 s at most, and a last line on standard error 0.25 s more.
TEST(Output, WaitsAsLongAsTheReadmeSays) {
    struct Case {
        const char* name;
        std::vector<win::ULONGLONG> writeBlocks;  // each write, in the order they are made
        std::vector<std::string> lines;
        std::vector<win::ULONGLONG> at;  // the clock after each line and after End
        std::string order, stdOut, stdErr;
    };
    const std::string cannotWrite = "ics-repair-run: cannot write its standard output (WriteFile, Windows error 5)\r\n";
    const Case cases[] = {
        {"the end waits 2 s", {2'000}, {"oA"}, {0, 2'000}, "o", "A", ""},
        {"and no more", {2'001}, {"oA"}, {0, 2'000}, "e", "", kNotAllWritten},
        {"a last line 0.25 s more", {fake::kForever, 250}, {"oA"}, {0, 2'250}, "e", "", kNotAllWritten},
        {"and no more", {fake::kForever, 251}, {"oA"}, {0, 2'250}, "", "", ""},
        {"the order waits 1 s", {1'000}, {"oA", "eB"}, {0, 1'000, 1'000}, "oe", "A", "B"},
        {"and no more", {1'001}, {"oA", "eB"}, {0, 1'000, 1'001}, "eo", "A", "B"},
        {"standard output waits for standard error too", {1'000}, {"eA", "oB"}, {0, 1'000, 1'000}, "eo", "B", "A"},
        // 400 ms, then 500, then the 100 left; after that no wait at all.
        {"the order's 1 s is shared by its waits",
         {400, 0, 500, 0, 300, 0, 0},
         {"oA", "eB", "oC", "eD", "oF", "eG", "eH"},
         {0, 400, 400, 900, 900, 1'000, 1'000, 1'200},
         "oeoeeeo",
         "ACF",
         "BDGH"},
        {"its last 1 ms", {999, 0, 5}, {"oA", "eB", "oC", "eD"}, {0, 999, 999, 1'000, 1'004}, "oeeo", "AC", "BD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProcessApi fp;
        fp.writeBlocks = c.writeBlocks;
        const Said said = SayAndEnd(fp, c.lines);
        EXPECT_EQ(said.at, c.at);
        EXPECT_EQ(said.order, c.order);
        EXPECT_EQ(fp.stdOut->bytes, c.stdOut);
        EXPECT_EQ(fp.stdErr->bytes, c.stdErr);
    }
    // A write that fails while the end waits for it is said, and one that fails while a line on standard error
    // waits for it, before that line.
    for (const bool line : {false, true}) {
        FakeProcessApi fp;
        fp.writeBlocks = {100};
        fp.stdOut->failWrites = win::ERROR_ACCESS_DENIED;
        const std::vector<std::string> lines =
            line ? std::vector<std::string>{"oA", "eB"} : std::vector<std::string>{"oA"};
        EXPECT_EQ(SayAndEnd(fp, lines).at.back(), 100u);
        EXPECT_EQ(fp.stdErr->bytes, cannotWrite + (line ? "B" : ""));
    }
}

// A pipe whose reader takes a little at a time gets the rest in the writes after.
TEST(Output, AHandleThatTakesPartOfAWriteGetsTheRest) {
    FakeProcessApi fp;
    fp.stdOut->takesAtMost = 5;
    SayAndEnd(fp, {"oSuccessful\r\n"});
    EXPECT_EQ(fp.stdOut->bytes, "Successful\r\n");
    EXPECT_EQ(fp.stdOut->writeSizes, (std::vector<std::size_t>{12, 7, 2}));
}

// docs/wrapper.md: what waits for a handle stays in memory up to 1 MiB; a console's text counts two bytes a character.
TEST(Output, WhatWaitsIsKeptUpTo1MiB) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    struct Case {
        const char* name;
        bool console;
        std::vector<std::string> waiting;  // said while the first write, "A", is under way
        std::size_t written;               // bytes, or a console's characters, after the "A"
        std::string stdErr;
    };
    const Case cases[] = {
        {"bytes to the bound", false, {std::string(kMiB, 'b')}, kMiB, ""},
        {"a byte past it", false, {std::string(kMiB, 'b'), "c"}, kMiB, kNotAllWritten},
        {"text to the bound", true, {std::string(kMiB / 2, 'b')}, kMiB / 2, ""},
        {"a character past it", true, {std::string(kMiB / 2, 'b'), "c"}, kMiB / 2, kNotAllWritten},
        {"text in three pieces", true, {"b", "c", "d"}, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProcessApi fp;
        fp.stdOut->console = c.console;
        fp.writeBlocks = {100};
        std::vector<std::string> lines = {"oA"};
        for (const std::string& piece : c.waiting) lines.push_back("o" + piece);
        SayAndEnd(fp, lines);
        EXPECT_EQ((c.console ? fp.stdOut->text.size() : fp.stdOut->bytes.size()), 1 + c.written);
        EXPECT_EQ(fp.stdErr->bytes, c.stdErr);
    }
}

// A console write larger than the console's 64 KB heap fails on Windows before 8: a long text goes in pieces,
// and what comes after it still goes out.
TEST(Output, AConsoleGetsALongTextInPieces) {
    FakeProcessApi fp;
    fp.stdOut->console = true;
    const std::string text(40'000, 'a');
    SayAndEnd(fp, {"o" + text, "oB"});
    EXPECT_EQ(fp.stdOut->text, std::u16string(text.size(), u'a') + u"B");
    EXPECT_EQ(fp.stdOut->writeSizes, (std::vector<std::size_t>{8'192, 8'192, 8'192, 8'192, 7'232, 1}));
    EXPECT_EQ(fp.stdErr->bytes, "");
}

// A piece never ends between the halves of a surrogate pair: each WriteConsoleW call gets whole characters.
TEST(Output, AConsolePieceKeepsASurrogatePairWhole) {
    struct Case {
        const char* name;
        std::size_t before;  // 'a's ahead of the character
        std::string character;
        std::vector<std::size_t> pieces;
    };
    const Case cases[] = {
        {"a pair across the piece's end", 8'191, "\xF0\x9F\x98\x80", {8'191, 2}},
        {"the first high half", 8'191, "\xF0\x90\x80\x80", {8'191, 2}},
        {"the last high half", 8'191, "\xF4\x8F\xBF\xBF", {8'191, 2}},
        {"a piece that ends in a pair's low half", 8'190, "\xF0\x90\x80\x80\x62", {8'192, 1}},
        {"a pair just after the piece's end", 8'192, "\xF0\x9F\x98\x80", {8'192, 2}},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.ansiCodePage = win::CP_UTF8;
        fp.stdOut->console = true;
        SayAndEnd(fp, {"o" + std::string(c.before, 'a') + c.character});
        EXPECT_EQ(fp.stdOut->writeSizes, c.pieces) << c.name;
        EXPECT_EQ(fp.stdOut->text.size(), c.before + (c.character.size() == 4 ? 2 : 3)) << c.name;
    }
}

// Ctrl+C or Ctrl+Break while the tool runs: it runs to its end, its report is handed on, and the run
// records the interruption. The console's close leaves the run only a few seconds: the handler holds the
// process for them, and the run records at once. A log-off or a shutdown is Windows' to handle.
TEST(Output, AnInterruptionLetsTheToolEndAndIsRecorded) {
    struct Case {
        win::DWORD signal;
        win::BOOL taken;
        win::ULONGLONG held;  // how long the handler holds the process
        std::string reason;   // empty: not taken
    };
    const Case cases[] = {
        {win::CTRL_C_EVENT, 1, 0, "the run was interrupted (Ctrl+C)"},
        {win::CTRL_BREAK_EVENT, 1, 0, "the run was interrupted (Ctrl+Break)"},
        // docs/wrapper.md: Windows ends the program 5 s after its console's close.
        {win::CTRL_CLOSE_EVENT, 1, 5'000, "the run was interrupted (its console was closed)"},
        {win::CTRL_LOGOFF_EVENT, 0, 0, ""},
        {win::CTRL_SHUTDOWN_EVENT, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        FakeProcessApi fp;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        fp.tool.runsFor = 10'000;
        win::BOOL taken = -1;
        win::ULONGLONG held = 0;
        fp.onToolRun = [&](FakeProcessApi& f, int) {
            if (f.consoleHandler == nullptr) return;
            const win::ULONGLONG before = f.now;
            taken = f.consoleHandler(c.signal);
            held = f.now - before;
        };
        const int status = RunFake(fp, {u"/log", kLog});
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(held, c.held);
        EXPECT_EQ(fp.consoleHandlerAdds, 1);
        EXPECT_EQ(fp.stdOut->bytes, "Successful\r\n");
        EXPECT_FALSE(fp.process.endedAt.has_value());
        // But for a close, the run waited for the tool's end.
        EXPECT_EQ(fp.now >= fp.process.startedAt + fp.tool.runsFor, c.signal != win::CTRL_CLOSE_EVENT);
        if (c.reason.empty()) {
            EXPECT_EQ(status, 0);
            continue;
        }
        EXPECT_EQ(status, 2);
        EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + c.reason + "\r\n");
        EXPECT_EQ(fp.files[kLog].bytes, kStamp + "2 no report: " + c.reason + ", its output: Successful\r\n");
        EXPECT_EQ(EventId(fp), 1003u);
    }
}

// At the console's close the run does not wait for the tool: it records at once, within what Windows gives
// it, and leaves the tool, which has no console, to end its run alone (ended now, it would leave the service
// stopped); the tool holds its marker until then, so that a next run waits for it. So while the tool writes,
// after a failed read, in /ifneeded, and after a Ctrl+C, which stays the reason. (Once the pipes are closed
// the waits still wake: ToolDeadline.)
TEST(Output, AConsolesCloseIsRecordedAtOnceAndLeavesTheToolAtWork) {
    struct Case {
        const char* name;
        std::vector<fake::ProcessFailure> failures;
        bool ifNeeded;
        std::string said;  // on standard error before the interruption
        std::string afterReason;
        std::vector<win::DWORD> signals;
        std::string reason;
    };
    const std::string output = ", its output: ";
    const std::vector<win::DWORD> close = {win::CTRL_CLOSE_EVENT};
    const std::string closed = "the run was interrupted (its console was closed)";
    const Case cases[] = {
        {"writing", {}, false, "", output, close, closed},
        {"after a failed read",
         {{"ReadFile", 1, 1450}},
         false,
         "ics-repair-run: cannot read the output of ics-repair.exe (ReadFile, Windows error 1450)\r\n",
         "\r\n",
         close,
         closed},
        {"/ifneeded", {}, true, "", output, close, closed},
        {"after a Ctrl+C",
         {},
         false,
         "",
         output,
         {win::CTRL_C_EVENT, win::CTRL_CLOSE_EVENT},
         "the run was interrupted (Ctrl+C)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProcessApi fp;
        if (c.ifNeeded) machine::SetUnrepaired(fp);
        fp.failures = c.failures;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        fp.tool.runsFor = 100'000;
        win::ULONGLONG closedAt = 0;
        fp.onToolRun = [&](FakeProcessApi& f, int) {
            ASSERT_NE(f.consoleHandler, nullptr);
            for (const win::DWORD signal : c.signals) f.consoleHandler(signal);
            closedAt = f.now;
        };
        std::vector<std::u16string> arguments = {u"/log", kLog};
        if (c.ifNeeded) arguments.insert(arguments.begin(), u"/ifneeded");
        EXPECT_EQ(RunFake(fp, arguments), 2);
        EXPECT_EQ(fp.now - closedAt, 0u);
        EXPECT_EQ(fp.starts.size(), 1u);
        EXPECT_FALSE(fp.process.endedAt.has_value());
        EXPECT_TRUE(wrapper_run::Calls(fp, "TerminateJobObject").empty());
        EXPECT_FALSE(fp.jobKillsOnClose);
        EXPECT_TRUE(fp.MarkerExists());
        EXPECT_EQ(fp.stdErr->bytes, c.said + "ics-repair-run: " + c.reason + "\r\n");
        EXPECT_EQ(fp.files[kLog].bytes.rfind(kStamp + "2 no report: " + c.reason + c.afterReason, 0), 0u)
            << fp.files[kLog].bytes;
        EXPECT_EQ(EventId(fp), 1003u);
    }
}

// After an interruption /ifneeded starts no second run after a busy first one and does not wait for the
// service: it checks once more and records the interruption. So for a signal while the tool runs, and for
// one while the run waits for the service to settle, which ends that wait at its next poll.
TEST(Output, AnInterruptedIfNeededRunsNoMoreAndWaitsNoMore) {
    struct Case {
        const char* when;
        bool whileSettling;
        std::ptrdiff_t polls;  // of the settle wait after the tool's start
    };
    const Case cases[] = {{"while the tool runs", false, 0}, {"while settling", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        FakeProcessApi fp;
        machine::SetUnrepaired(fp);
        const std::string busy = "Error: EOSError: System Error.  Code: 1056.\r\nThe service is busy.\r\n";
        fp.tool.stdOutWrites = {busy};
        const auto interrupt = [](FakeProcessApi& f) {
            if (f.consoleHandler != nullptr && f.process.created) f.consoleHandler(win::CTRL_C_EVENT);
        };
        fp.onToolRun = [&](FakeProcessApi& f, int) {
            machine::Set(f, fake::Dword(1), win::SERVICE_AUTO_START, {win::SERVICE_START_PENDING});
            if (!c.whileSettling) interrupt(f);
        };
        if (c.whileSettling) fp.onSleep = interrupt;
        EXPECT_EQ(RunFake(fp, {u"/ifneeded", u"/log", kLog}), 2);
        EXPECT_EQ(fp.starts.size(), 1u);
        const std::string unrepaired(machine::kUnrepairedLine);
        EXPECT_EQ(fp.stdOut->bytes, unrepaired + "\r\n" + busy + "Not repaired: SharedAccess is start pending\r\n");
        const auto started = std::find(fp.calls.begin(), fp.calls.end(), "CreateProcessW");
        EXPECT_EQ(std::count(started, fp.calls.end(), "WaitForSingleObject(closed event copy, 250)"), c.polls);
        EXPECT_EQ(fp.files[kLog].bytes, kStamp +
                                            "2 no report: the run was interrupted (Ctrl+C), its output: " + unrepaired +
                                            " Error: EOSError: System Error.  Code: 1056. The service is busy. Not "
                                            "repaired: SharedAccess is start pending\r\n");
        EXPECT_EQ(EventId(fp), 1003u);
    }
}

// Windows ends the process 5 s after its console's close: the end of a run sees the close at once and keeps
// all but a second of that for its record, however much it had before.
TEST(Output, AConsolesCloseLeavesTheEndAllButASecondOfItsHold) {
    FakeProcessApi fp;
    const wrapper::InterruptWatch watch;
    fp.consoleHandler(win::CTRL_CLOSE_EVENT);
    bool atClose = false;
    const wrapper::EndClock end(20'000, [&atClose] { atClose = true; });
    EXPECT_TRUE(atClose);
    EXPECT_EQ(end.LeftMs(), wrapper::kOutputCloseHoldMs - 1'000);
    const wrapper::EndClock shorter(3'000, {});
    EXPECT_EQ(shorter.LeftMs(), 3'000u);
}

// The console's close ends the wait for the service to settle the moment it comes, not at the next poll: the
// run records at once, within what Windows gives it.
TEST(Output, AConsolesCloseEndsTheSettleWaitAtOnce) {
    FakeProcessApi fp;
    machine::SetUnrepaired(fp);
    fp.tool.stdOutWrites = {"Error: EOSError: System Error.  Code: 1056.\r\nThe service is busy.\r\n"};
    win::ULONGLONG closesAt = 0;
    fp.onToolRun = [&](FakeProcessApi& f, int) {
        machine::Set(f, fake::Dword(1), win::SERVICE_AUTO_START, {win::SERVICE_START_PENDING});
        closesAt = f.now + 100;
        f.dueSignal = {{closesAt, win::CTRL_CLOSE_EVENT}};
    };
    EXPECT_EQ(RunFake(fp, {u"/ifneeded", u"/log", kLog}), 2);
    EXPECT_EQ(fp.starts.size(), 1u);
    EXPECT_EQ(wrapper_run::Calls(fp, "WaitForSingleObject(closed event copy"),
              std::vector<std::string>{"WaitForSingleObject(closed event copy, 250)"});
    EXPECT_EQ(fp.now, closesAt + wrapper::kOutputCloseHoldMs);
    EXPECT_EQ(fp.files[kLog].bytes.rfind(kStamp + "2 no report: the run was interrupted (its console was closed)", 0),
              0u);
    EXPECT_EQ(EventId(fp), 1003u);
}

// /check only reads and ends at once: the signals end it as they always did.
TEST(Output, ACheckLeavesTheSignalsToWindows) {
    FakeProcessApi fp;
    machine::SetRepaired(fp);
    EXPECT_EQ(RunFake(fp, {u"/check"}), 0);
    EXPECT_EQ(fp.consoleHandlerAdds, 0);
}

}  // namespace
