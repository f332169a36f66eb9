#include "wrapper/report/EventLog.h"
#include "wrapper/run/ToolOutcome.h"

#include <gtest/gtest.h>

#include <functional>

#include "FakeProcessApi.h"
#include "MachineStates.h"
#include "WrapperRun.h"
#include "wrapper/report/LogFile.h"
#include "wrapper/report/Record.h"
#include "wrapper/report/Texts.h"

namespace {

using fake::FakeProcessApi;
using wrapper_run::Calls;
using wrapper_run::RunFake;
using Args = std::vector<std::u16string>;

const std::u16string kLog = u"\\\\server\\ics$\\runs.log";
const std::string kStamp = "2026-12-20T05:35:12Z PC-0042 ";
const std::vector<std::string> kEventCalls = {"RegisterEventSourceW(local, ics-repair)",
                                              "ReportEventW(event source copy, 4, 0x600003E9)",
                                              "DeregisterEventSource(event source copy)"};

// The event log's calls, in order.
std::vector<std::string> EventCalls(const FakeProcessApi& fp) {
    std::vector<std::string> found;
    for (const std::string& call : fp.calls) {
        if (call.starts_with("RegisterEventSourceW") || call.starts_with("ReportEventW") ||
            call.starts_with("DeregisterEventSource"))
            found.push_back(call);
    }
    return found;
}

std::string Hex(win::DWORD id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", id);
    return text;
}

// The record's text after its status, as the one record of the log holds it.
std::string RecordText(const FakeProcessApi& fp) {
    std::string record = fp.files.at(kLog).bytes;
    EXPECT_EQ(record.rfind(kStamp, 0), 0u) << record;
    EXPECT_TRUE(record.ends_with("\r\n")) << record;
    record = record.substr(kStamp.size(), record.size() - kStamp.size() - 2);
    const std::size_t blank = record.find(' ');
    return blank == std::string::npos ? "" : record.substr(blank + 1);
}

std::u16string Widened(const std::string& ascii) {
    return {ascii.begin(), ascii.end()};
}

void Repairs(FakeProcessApi& fp, int) {
    machine::SetRepaired(fp);
}

struct OutcomeCase {
    const char* name;
    Args mode;
    std::function<void(FakeProcessApi&)> arrange;
    int status;
    win::WORD type;
    win::DWORD id;
    std::string text;  // the event's string, and the record's text after the status
};

const OutcomeCase kOutcomes[] = {
    {"the tool reports success",
     {},
     [](FakeProcessApi& fp) { fp.tool.stdOutWrites = {"Successful\r\n"}; },
     0,
     win::EVENTLOG_INFORMATION_TYPE,
     0x600003E9,
     "Successful"},
    {"the tool reports an error",
     {},
     [](FakeProcessApi& fp) {
         fp.tool.stdOutWrites = {"Error: EOSError: System Error.  Code: 1058.\r\nThe service is disabled.\r\n"};
     },
     1,
     win::EVENTLOG_WARNING_TYPE,
     0xA00003EA,
     "Error: EOSError: System Error.  Code: 1058. The service is disabled."},
    {"no tool beside the wrapper",
     {},
     [](FakeProcessApi& fp) { fp.executables.clear(); },
     2,
     win::EVENTLOG_ERROR_TYPE,
     0xE00003EB,
     "no report: cannot start ics-repair.exe from its own folder (CreateProcessW, Windows error 2)"},
    {"the tool ends without a report",
     {},
     [](FakeProcessApi& fp) {
         fp.tool.stdOutWrites = {"Runtime error 217\r\n"};
         fp.tool.exitCode = 217;
     },
     2,
     win::EVENTLOG_ERROR_TYPE,
     0xE00003EB,
     "no report: the tool ended without a report line (exit 217), its output: Runtime error 217"},
    {"another run holds the lock",
     {},
     [](FakeProcessApi& fp) { fp.otherRun.holdsLockUntil = fp.now + 10 * wrapper::kRunDeadlineMs; },
     2,
     win::EVENTLOG_ERROR_TYPE,
     0xE00003EB,
     "no report: the run's 480 s ran out while waiting for another run"},
    {"/ifneeded on a repaired machine",
     {u"/ifneeded"},
     machine::SetRepaired,
     0,
     win::EVENTLOG_INFORMATION_TYPE,
     0x600003E8,
     "Repaired"},
    {"/ifneeded repairs",
     {u"/ifneeded"},
     [](FakeProcessApi& fp) {
         machine::SetUnrepaired(fp);
         fp.tool.stdOutWrites = {"Successful\r\n"};
         fp.onToolRun = Repairs;
     },
     0,
     win::EVENTLOG_INFORMATION_TYPE,
     0x600003E9,
     std::string(machine::kUnrepairedLine) + " Successful Repaired"},
    {"/ifneeded leaves a disabled service",
     {u"/ifneeded"},
     [](FakeProcessApi& fp) { machine::Set(fp, std::nullopt, win::SERVICE_DISABLED, {win::SERVICE_STOPPED}); },
     1,
     win::EVENTLOG_WARNING_TYPE,
     0xA00003EA,
     "Not repaired: EnableRebootPersistConnection is missing; SharedAccess start type is disabled; SharedAccess is "
     "stopped"},
    {"/ifneeded cannot check, and no tool",
     {u"/ifneeded"},
     [](FakeProcessApi& fp) {
         machine::SetUnrepaired(fp);
         fp.executables.clear();
         fp.failures.push_back({"RegOpenKeyExW", 0, win::ERROR_ACCESS_DENIED});
     },
     2,
     win::EVENTLOG_ERROR_TYPE,
     0xE00003EB,
     ""},
};

// Each run of the default mode and of /ifneeded reports one event: its type and id by the outcome, its one
// string the record's text; the source is opened on this machine and closed again.
TEST(EventLog, EachOutcomeReportsItsEventWithTheRecordsText) {
    for (const OutcomeCase& c : kOutcomes) {
        SCOPED_TRACE(c.name);
        FakeProcessApi fp;
        c.arrange(fp);
        Args arguments = c.mode;
        arguments.insert(arguments.end(), {u"/log", kLog});
        EXPECT_EQ(RunFake(fp, arguments), c.status);
        ASSERT_EQ(fp.events.size(), 1u);
        const fake::ReportedEvent& event = fp.events[0];
        EXPECT_EQ(event.type, c.type);
        EXPECT_EQ(event.id, c.id);
        EXPECT_EQ(event.category, 0);
        EXPECT_FALSE(event.userSid);
        EXPECT_EQ(event.dataSize, 0u);
        EXPECT_FALSE(event.rawData);
        const std::string record = RecordText(fp);
        if (!c.text.empty()) {
            EXPECT_EQ(record, c.text);
        }
        EXPECT_EQ(event.strings, std::vector<std::u16string>{Widened(record)});
        EXPECT_EQ(EventCalls(fp), (std::vector<std::string>{"RegisterEventSourceW(local, ics-repair)",
                                                            "ReportEventW(event source copy, " +
                                                                std::to_string(c.type) + ", " + Hex(c.id) + ")",
                                                            "DeregisterEventSource(event source copy)"}));
        EXPECT_EQ(fp.stdErr->bytes.find("event log"), std::string::npos) << fp.stdErr->bytes;
    }
}

// /check reports nothing (monitoring reads its status, and may run it every few minutes), nor does a usage
// error, nor a /check that another run kept waiting.
TEST(EventLog, CheckAndUsageReportNoEvent) {
    const std::vector<std::pair<Args, std::function<void(FakeProcessApi&)>>> runs = {
        {{u"/check"}, machine::SetRepaired},
        {{u"/check"}, machine::SetUnrepaired},
        {{u"/check"}, [](FakeProcessApi& fp) { fp.otherRun.holdsLockUntil = fp.now + 10 * wrapper::kRunDeadlineMs; }},
        {{u"/bogus"}, machine::SetRepaired},
        {{u"/check", u"/ifneeded"}, machine::SetRepaired},
    };
    for (const auto& [arguments, arrange] : runs) {
        FakeProcessApi fp;
        arrange(fp);
        RunFake(fp, arguments);
        EXPECT_EQ(fp.events.size(), 0u);
        EXPECT_EQ(EventCalls(fp), std::vector<std::string>{});
    }
}

// The string is the record's UTF-8 in UTF-16: the report's bytes in the ANSI code page become their
// characters, not their bytes.
TEST(EventLog, TheStringIsTheRecordsTextInUtf16) {
    struct Case {
        win::UINT codePage;
        std::string report;
        std::u16string expected;
    } cases[] = {
        {1252, "Error: caf\xE9 \x80\r\n", u"Error: caf\u00E9 \u20AC"},
        {1251, "Error: \xC0\xC1\r\n", u"Error: \u0410\u0411"},
        {932, "Error: \x88\x9F\xB1\r\n", u"Error: \u869F\uFF71"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        FakeProcessApi fp;
        fp.ansiCodePage = c.codePage;
        fp.tool.stdOutWrites = {c.report};
        EXPECT_EQ(RunFake(fp), 1);
        ASSERT_EQ(fp.events.size(), 1u);
        EXPECT_EQ(fp.events[0].strings, std::vector<std::u16string>{c.expected});
        EXPECT_EQ(fp.stdOut->bytes, c.report);
    }
}

// A source that cannot be registered, or an event that cannot be written: said once on standard error, and
// the status, the record and standard output are those of the run without the failure.
TEST(EventLog, AFailingCallChangesNothingButOneLineOnStandardError) {
    const struct {
        const char* call;
        win::DWORD error;
        std::vector<std::string> calls;
    } failures[] = {
        {"RegisterEventSourceW", win::ERROR_ACCESS_DENIED, {"RegisterEventSourceW(local, ics-repair)"}},
        {"RegisterEventSourceW", 1722, {"RegisterEventSourceW(local, ics-repair)"}},
        {"ReportEventW", win::ERROR_ACCESS_DENIED, kEventCalls},
        {"ReportEventW", 1502, kEventCalls},  // ERROR_LOG_FILE_FULL
    };
    const auto arrange = [](FakeProcessApi& fp) { fp.tool.stdOutWrites = {"Successful\r\n"}; };
    std::string cleanOut, cleanLog;
    {
        FakeProcessApi clean;
        arrange(clean);
        EXPECT_EQ(RunFake(clean, {u"/log", kLog}), 0);
        cleanOut = clean.stdOut->bytes;
        cleanLog = clean.files.at(kLog).bytes;
        ASSERT_EQ(clean.stdErr->bytes, "");
        ASSERT_EQ(clean.events.size(), 1u);
    }
    for (const auto& failure : failures) {
        SCOPED_TRACE(std::string(failure.call) + " " + std::to_string(failure.error));
        FakeProcessApi fp;
        arrange(fp);
        fp.failures.push_back({failure.call, 0, failure.error});
        EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 0);
        EXPECT_EQ(fp.stdOut->bytes, cleanOut);
        EXPECT_EQ(fp.files.at(kLog).bytes, cleanLog);
        EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: cannot report the run to the event log (" +
                                        std::string(failure.call) + ", Windows error " + std::to_string(failure.error) +
                                        ")\r\n");
        EXPECT_EQ(fp.events.size(), 0u);
        EXPECT_EQ(EventCalls(fp), failure.calls);
    }
}

// A record that could not be written is said on standard error, and the event, the run's own, says it too:
// its string ends in ", not recorded: " and the same words. The status stays the run's.
TEST(EventLog, ARecordNotWrittenIsSaidInTheEvent) {
    struct Case {
        const char* name;
        std::function<void(FakeProcessApi&)> arrange;
        std::string why;
    };
    const Case cases[] = {
        {"open refused", [](FakeProcessApi& fp) { fp.files[kLog].refuseOpen = 5; },
         "cannot open the log file (CreateFileW, Windows error 5)"},
        {"write failed", [](FakeProcessApi& fp) { fp.files[kLog].failWrites = 112; },
         "cannot write the record to the log file (WriteFile, Windows error 112)"},
        {"short write", [](FakeProcessApi& fp) { fp.files[kLog].shortWrite = 7; },
         "cannot write the whole record to the log file (WriteFile wrote 7 of 43 bytes)"},
        {"path",
         [](FakeProcessApi& fp) {
             fp.failures.push_back({"GetFullPathNameW", 0, 123});
         },
         "cannot resolve the log's path (GetFullPathNameW, Windows error 123)"},
        {"no answer", [](FakeProcessApi& fp) { fp.logThreadBlocks = fake::kForever; },
         "the log did not answer within 15 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProcessApi fp;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        c.arrange(fp);
        EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 0);
        EXPECT_EQ(fp.stdOut->bytes, "Successful\r\n");
        EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + c.why + "\r\n");
        ASSERT_EQ(fp.events.size(), 1u);
        EXPECT_EQ(fp.events[0].id, 0x600003E9u);
        EXPECT_EQ(fp.events[0].strings, std::vector<std::u16string>{Widened("Successful, not recorded: " + c.why)});
    }
    // The log's line comes first, then the event's own failure; /check reports no event.
    {
        FakeProcessApi fp;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        fp.files[kLog].refuseOpen = 5;
        fp.failures.push_back({"ReportEventW", 0, 1502});
        EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 0);
        EXPECT_EQ(fp.stdErr->bytes,
                  "ics-repair-run: cannot open the log file (CreateFileW, Windows error 5)\r\n"
                  "ics-repair-run: cannot report the run to the event log (ReportEventW, Windows error 1502)\r\n");
    }
    FakeProcessApi check;
    machine::SetRepaired(check);
    check.files[kLog].refuseOpen = 5;
    EXPECT_EQ(RunFake(check, {u"/check", u"/log", kLog}), 0);
    EXPECT_EQ(check.events.size(), 0u);
}

// A log refused (a link, or a file with a second name) leaves the run without its record: no answer, status
// 2, and the event says why before the run's text; /check still reports none.
TEST(EventLog, ARefusedLogMakesTheRunNoAnswer) {
    struct Case {
        Args mode;
        bool hardLink;
        int status;
        std::string text;
    };
    const std::string unrepaired(machine::kUnrepairedLine);
    const Case cases[] = {
        {{}, true, 2, "no report: the log file has more than one name (a hard link), its run: Successful"},
        {{}, false, 2, "no report: the log is a reparse point (a junction or a link), its run: Successful"},
        {{u"/ifneeded"},
         true,
         2,
         "no report: the log file has more than one name (a hard link), its run: " + unrepaired +
             " Successful Repaired"},
        {{u"/check"}, true, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeProcessApi fp;
        machine::SetUnrepaired(fp);
        fp.onToolRun = Repairs;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        const std::u16string log = u"C:\\Temp\\runs.log";
        fp.folders = {u"C:\\Temp"};
        if (c.hardLink) fp.files[log].names = 2;
        if (!c.hardLink) fp.links = {{log, u"C:\\Windows\\win.ini"}};
        Args arguments = c.mode;
        arguments.insert(arguments.end(), {u"/log", log});
        EXPECT_EQ(RunFake(fp, arguments), c.status);
        EXPECT_TRUE(fp.files[log].writeSizes.empty());
        if (c.text.empty()) {
            EXPECT_EQ(fp.events.size(), 0u);
            continue;
        }
        ASSERT_EQ(fp.events.size(), 1u);
        EXPECT_EQ(fp.events[0].id, 0xE00003EBu);
        EXPECT_EQ(fp.events[0].strings, std::vector<std::u16string>{Widened(c.text)});
    }
}

// What the event and the status give after the record: a note needs no joiner after an empty text.
TEST(EventLog, AfterTheRecord) {
    const wrapper::Failure failure{"cannot open the log file", "CreateFileW", 5};
    const wrapper::Outcome run{1, wrapper::RunEvent::NotRepaired, "Error: x"};
    const auto after = [](const wrapper::Outcome& outcome, const wrapper::LogWrite& write) {
        const wrapper::Outcome o = wrapper::AfterRecord(outcome, write);
        return std::to_string(o.status) + " " + std::to_string(static_cast<int>(o.event)) + " " +
               std::string(o.text.view());
    };
    EXPECT_EQ(after(run, {}), "1 1002 Error: x");
    EXPECT_EQ(after(run, {failure}),
              "1 1002 Error: x, not recorded: cannot open the log file (CreateFileW, Windows error 5)");
    EXPECT_EQ(after({1, wrapper::RunEvent::NotRepaired, ""}, {failure}),
              "1 1002 not recorded: cannot open the log file (CreateFileW, Windows error 5)");
    EXPECT_EQ(after(run, {wrapper::Failure{"x"}, wrapper::texts::kReportRefusedLink}),
              "2 1003 no report: the log is a reparse point (a junction or a link), its run: Error: x");
    EXPECT_EQ(after(run, {wrapper::Failure{"x"}, wrapper::texts::kReportRefusedHardLink}),
              "2 1003 no report: the log file has more than one name (a hard link), its run: Error: x");
    EXPECT_EQ(after({1, wrapper::RunEvent::None, "Not repaired: a"},
                    {wrapper::Failure{"x"}, wrapper::texts::kReportRefusedHardLink}),
              "2 0 no report: the log file has more than one name (a hard link), its run: Not repaired: a");
}

// Event Viewer shows the low 16 bits: the event's number; above them the severity of its type and the
// customer bit, as the message table's ids carry them.
TEST(EventLog, TheMessageIdsCarryTheEventIdAndTheSeverityOfTheirType) {
    const struct {
        wrapper::RunEvent event;
        std::uint16_t type;
        std::uint32_t severity;
    } kinds[] = {
        {wrapper::RunEvent::AlreadyRepaired, win::EVENTLOG_INFORMATION_TYPE, 1},
        {wrapper::RunEvent::Repaired, win::EVENTLOG_INFORMATION_TYPE, 1},
        {wrapper::RunEvent::NotRepaired, win::EVENTLOG_WARNING_TYPE, 2},
        {wrapper::RunEvent::NoAnswer, win::EVENTLOG_ERROR_TYPE, 3},
    };
    for (const auto& kind : kinds) {
        const wrapper::EventKind k = wrapper::KindOf(kind.event);
        EXPECT_EQ(k.type, kind.type);
        EXPECT_EQ(k.messageId & 0xFFFF, static_cast<std::uint32_t>(kind.event));
        EXPECT_EQ(k.messageId >> 30, kind.severity);
        EXPECT_EQ(k.messageId >> 29 & 1, 1u);
        EXPECT_EQ(k.messageId >> 16 & 0x1FFF, 0u);
    }
}

TEST(EventLog, AnOutcomeWithoutAnEventCallsNothing) {
    FakeProcessApi fp;
    EXPECT_FALSE(wrapper::ReportRunEvent({0, wrapper::RunEvent::None, "Repaired"}));
    EXPECT_EQ(fp.calls, std::vector<std::string>{});
    EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
}

}  // namespace
