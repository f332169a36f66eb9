// The wrapper when memory runs out: every allocation of a run failing in turn, once or from there on.
#include "wrapper/Wrapper.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "FailingAllocator.h"
#include "FakeProcessApi.h"
#include "MachineStates.h"
#include "wrapper/Arguments.h"
#include "wrapper/report/EventLog.h"

namespace {

using fake::FakeProcessApi;
using Args = std::vector<std::u16string>;

const std::u16string kLog = u"\\\\server\\ics$\\runs.log";
const std::string kStamp = "2026-12-20T05:35:12Z PC-0042 ";
const std::string kOutOfMemoryLine = "ics-repair-run: out of memory\r\n";
const std::string kOutOfMemoryRecord = kStamp + "2 no report: out of memory\r\n";

struct Scenario {
    const char* name;
    Args arguments;
    std::function<void(FakeProcessApi&)> arrange;
    int status;  // of the run with memory enough
    bool event;
};

const Scenario kScenarios[] = {
    {"the default run",
     {u"/log", kLog},
     [](FakeProcessApi& fp) { fp.tool.stdOutWrites = {"Successful\r\n"}; },
     0,
     true},
    {"/ifneeded",
     {u"/ifneeded", u"/log", kLog},
     [](FakeProcessApi& fp) {
         machine::SetUnrepaired(fp);
         fp.tool.stdOutWrites = {"Successful\r\n"};
         fp.onToolRun = [](FakeProcessApi& f, int) { machine::SetRepaired(f); };
     },
     0,
     true},
    {"/check", {u"/check", u"/log", kLog}, [](FakeProcessApi& fp) { machine::SetUnrepaired(fp); }, 1, false},
};

enum class Failing { Once, FromThereOn };

struct Ending {
    int status;
    std::string stdErr;
    std::string log;
    std::vector<fake::ReportedEvent> events;
    std::vector<std::string> problems;
    long allocations;
};

Ending RunShort(const Scenario& scenario, Failing failing, long number) {
    FakeProcessApi fp;
    scenario.arrange(fp);
    if (failing == Failing::Once) {
        fake::FailAllocationNumber(number);
    } else {
        fake::FailAllocationsFrom(number);
    }
    const int status = wrapper::RunWrapper(scenario.arguments);
    const long allocations = fake::AllocationsCounted();
    fake::FailAllocationNumber(0);
    return {status, fp.stdErr->bytes, fp.files[kLog].bytes, fp.events, fp.Problems(), allocations};
}

std::u16string Widened(const std::string& ascii) {
    return {ascii.begin(), ascii.end()};
}

TEST(ShortOfMemory, EveryRunSaysItRecordsItAndReportsItWhereverMemoryRunsOut) {
    for (const Scenario& scenario : kScenarios) {
        const Ending clean = RunShort(scenario, Failing::Once, 0);
        ASSERT_EQ(clean.status, scenario.status) << scenario.name;
        ASSERT_EQ(clean.stdErr, "") << scenario.name;
        ASSERT_GT(clean.allocations, 10) << scenario.name;
        for (const Failing failing : {Failing::Once, Failing::FromThereOn}) {
            int shortOfMemory = 0;
            for (long number = 1; number <= clean.allocations; ++number) {
                const std::string what = std::string(scenario.name) +
                                         (failing == Failing::Once ? ", allocation " : ", allocations from ") +
                                         std::to_string(number) + " failing";
                const Ending ending = RunShort(scenario, failing, number);
                EXPECT_EQ(ending.problems, std::vector<std::string>{}) << what;
                // From the end on nothing takes the heap: the run's own outcome, in full.
                if (ending.status == clean.status && ending.stdErr.empty()) {
                    EXPECT_EQ(ending.log, clean.log) << what;
                    EXPECT_EQ(ending.events.size(), clean.events.size()) << what;
                    continue;
                }
                ++shortOfMemory;
                EXPECT_EQ(ending.status, 2) << what;
                EXPECT_EQ(ending.stdErr, kOutOfMemoryLine) << what;
                EXPECT_EQ(ending.log, kOutOfMemoryRecord) << what;
                if (!scenario.event) {
                    EXPECT_TRUE(ending.events.empty()) << what;
                    continue;
                }
                EXPECT_EQ(ending.events.size(), 1u) << what;
                if (ending.events.size() == 1) {
                    EXPECT_EQ(ending.events[0].id, wrapper::KindOf(wrapper::RunEvent::NoAnswer).messageId) << what;
                    EXPECT_EQ(ending.events[0].strings,
                              std::vector<std::u16string>{Widened("no report: out of memory")})
                        << what;
                }
            }
            EXPECT_GT(shortOfMemory, 0) << scenario.name;
        }
    }
}

// Memory that runs out once the tool may run leaves the console's handler in place for the end: a Ctrl+C while
// the record is written is taken, so the process ends with the status recorded, not Windows' 0xC000013A.
TEST(ShortOfMemory, TheConsolesHandlerStaysForTheEnd) {
    const Scenario& scenario = kScenarios[0];
    const long clean = RunShort(scenario, Failing::Once, 0).allocations;
    int endsWithTheHandler = 0;
    for (long number = 1; number <= clean; ++number) {
        SCOPED_TRACE(number);
        FakeProcessApi fp;
        scenario.arrange(fp);
        win::BOOL taken = -1;
        fp.onFileOpen = [&](FakeProcessApi& f, const std::u16string& path) {
            if (path == kLog) taken = f.consoleHandler != nullptr ? f.consoleHandler(win::CTRL_C_EVENT) : 0;
        };
        fake::FailAllocationNumber(number);
        const int status = wrapper::RunWrapper(scenario.arguments);
        fake::FailAllocationNumber(0);
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
        // Only the ends short of memory after the handler was added.
        if (status != 2 || fp.stdErr->bytes != kOutOfMemoryLine || fp.consoleHandlerAdds == 0) continue;
        ++endsWithTheHandler;
        EXPECT_EQ(fp.files[kLog].bytes, kOutOfMemoryRecord);
        EXPECT_EQ(taken, 1);
    }
    EXPECT_GT(endsWithTheHandler, 0);
}

// A log that fails while memory runs out, wherever it runs out: the end's failures, its lines and its event
// are made without the heap as well, so the line says why the record is missing and the event says it
// after the run's own text, or after the reason "no report: out of memory".
TEST(ShortOfMemory, ALogThatFailsIsSaidWhereverMemoryRunsOut) {
    const std::string cannotOpen = "cannot open the log file (CreateFileW, Windows error 5)";
    const std::string hardLink = "the log file has more than one name (a hard link): no record is written";
    struct Case {
        const char* name;
        std::function<void(FakeProcessApi&)> arrange;
        std::string line;
        std::string shortEvent;  // of a run that ran out of memory
    };
    const Case cases[] = {
        {"the log cannot be opened",
         [](FakeProcessApi& fp) {
             fp.failures = {{"CreateFileW", 0, 5}};
         },
         cannotOpen, "no report: out of memory, not recorded: " + cannotOpen},
        {"the log is refused", [](FakeProcessApi& fp) { fp.files[kLog].names = 2; }, hardLink,
         "no report: the log file has more than one name (a hard link), its run: no report: out of memory"},
    };
    for (const Case& c : cases) {
        const Args arguments = {u"/log", kLog};
        const auto run = [&](long from, std::vector<std::u16string>& events) {
            FakeProcessApi fp;
            fp.tool.stdOutWrites = {"Successful\r\n"};
            c.arrange(fp);
            fake::FailAllocationsFrom(from);
            const int status = wrapper::RunWrapper(arguments);
            const long allocations = fake::AllocationsCounted();
            fake::FailAllocationNumber(0);
            EXPECT_EQ(fp.files[kLog].bytes, "") << c.name;
            EXPECT_EQ(fp.Problems(), std::vector<std::string>{}) << c.name;
            for (const fake::ReportedEvent& event : fp.events)
                events.insert(events.end(), event.strings.begin(), event.strings.end());
            return std::make_tuple(status, fp.stdErr->bytes, allocations);
        };
        std::vector<std::u16string> cleanEvents;
        const auto [cleanStatus, cleanStdErr, allocations] = run(0, cleanEvents);
        ASSERT_EQ(cleanStdErr, "ics-repair-run: " + c.line + "\r\n") << c.name;
        ASSERT_EQ(cleanEvents.size(), 1u) << c.name;
        int shortOfMemory = 0;
        for (long from = 1; from <= allocations; ++from) {
            const std::string what = std::string(c.name) + ", allocations from " + std::to_string(from) + " failing";
            std::vector<std::u16string> events;
            const auto [status, stdErr, counted] = run(from, events);
            if (stdErr == cleanStdErr) {
                EXPECT_EQ(status, cleanStatus) << what;
                EXPECT_EQ(events, cleanEvents) << what;
                continue;
            }
            ++shortOfMemory;
            EXPECT_EQ(status, 2) << what;
            EXPECT_EQ(stdErr, kOutOfMemoryLine + cleanStdErr) << what;
            EXPECT_EQ(events, std::vector<std::u16string>{Widened(c.shortEvent)}) << what;
        }
        EXPECT_GT(shortOfMemory, 0) << c.name;
    }
}

// A usage error takes no memory: its line, and nothing else.
TEST(ShortOfMemory, AUsageErrorIsItsLineAlone) {
    FakeProcessApi fp;
    const Args arguments = {u"/nonsense", u"/log", kLog};
    fake::FailAllocationsFrom(1);
    const int status = wrapper::RunWrapper(arguments);
    fake::FailAllocationNumber(0);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + std::string(wrapper::kUsage) + "\r\n");
    EXPECT_TRUE(fp.events.empty());
    EXPECT_FALSE(fp.files.contains(kLog));
}

// Memory that runs out once the record is written (here at the event; the output's end likewise): no second
// record, no event, and the run keeps the status it recorded.
TEST(ShortOfMemory, AfterTheRecordNoSecondRecordIsWritten) {
    const std::pair<const char*, int> reports[] = {{"Successful\r\n", 0}, {"Error: x\r\n", 1}, {"", 2}};
    for (const auto& [report, recorded] : reports) {
        SCOPED_TRACE(recorded);
        FakeProcessApi fp;
        fp.tool.stdOutWrites = {report};
        fp.onEvent = [](FakeProcessApi&) { throw std::bad_alloc(); };
        EXPECT_EQ(wrapper::RunWrapper({u"/log", kLog}), recorded);
        EXPECT_EQ(fp.stdErr->bytes, kOutOfMemoryLine);
        EXPECT_EQ(fp.files[kLog].bytes.find('\n'), fp.files[kLog].bytes.size() - 1);
        EXPECT_TRUE(fp.events.empty());
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
    }
}

}  // namespace

namespace {

struct Terminated {
    int status = 0;
    std::string stdErr;
    std::string log;
    std::size_t events = 0;
};

// What EndOnTerminate leaves when `fail` has just thrown and std::terminate was reached with it, inside a
// run of the tool (the run goes on afterwards: the handler's ExitProcess would end it there).
Terminated TerminatedWhileTheToolRuns(const std::function<void()>& fail) {
    FakeProcessApi fp;
    fp.tool.stdOutWrites = {"Successful\r\n"};
    Terminated seen;
    fp.onToolRun = [&](FakeProcessApi& f, int) {
        try {
            fail();
        } catch (...) {
            seen.status = wrapper::EndOnTerminate();
        }
        seen.stdErr = f.stdErr->bytes;
        seen.log = f.files[kLog].bytes;
        seen.events = f.events.size();
    };
    wrapper::RunWrapper({u"/log", kLog});
    return seen;
}

TEST(ShortOfMemory, MemoryThatRanOutOnTheWayToStdTerminateStillGetsItsRecordAndEvent) {
    const Terminated seen = TerminatedWhileTheToolRuns([] { throw std::bad_alloc(); });
    EXPECT_EQ(seen.status, 2);
    EXPECT_EQ(seen.stdErr, kOutOfMemoryLine);
    EXPECT_EQ(seen.log, kOutOfMemoryRecord);
    EXPECT_EQ(seen.events, 1u);
}

// std::terminate on the log's thread while the end waits for it (a std::bad_alloc there, where nothing may
// fail): that thread sleeps until the end under way ends the process. One end, no second record: the run's
// own status and event, the log's thread given up.
TEST(ShortOfMemory, StdTerminateOnTheLogsThreadRunsNoSecondEnd) {
    FakeProcessApi fp;
    fp.tool.stdOutWrites = {"Successful\r\n"};
    int terminated = 0;
    fp.onFileOpen = [&](FakeProcessApi&, const std::u16string&) {
        ++terminated;
        try {
            throw std::bad_alloc();
        } catch (...) {
            wrapper::EndOnTerminate();
        }
    };
    EXPECT_EQ(wrapper::RunWrapper({u"/log", kLog}), 0);
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(fp.files[kLog].bytes, "");
    EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: the log did not answer within 15 s\r\n");
    ASSERT_EQ(fp.events.size(), 1u);
    EXPECT_EQ(fp.events[0].id, wrapper::KindOf(wrapper::RunEvent::Repaired).messageId);
    EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
}

TEST(ShortOfMemory, AnythingElseThatReachesStdTerminateIsTheLineAlone) {
    const std::string internal = "ics-repair-run: internal failure (out of memory?)\r\n";
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string stdErr;
        std::string log;
        std::size_t events;
    };
    const Case cases[] = {
        {"another failure", [] { throw 42; }, internal, "", 0},
        // A failure within the end never starts another end.
        {"memory, a second time in one run",
         [] {
             try {
                 throw std::bad_alloc();
             } catch (...) {
                 wrapper::EndOnTerminate();
             }
             throw std::bad_alloc();
         },
         kOutOfMemoryLine + internal, kOutOfMemoryRecord, 1},
    };
    for (const Case& c : cases) {
        const Terminated seen = TerminatedWhileTheToolRuns(c.fail);
        EXPECT_EQ(seen.status, 2) << c.name;
        EXPECT_EQ(seen.stdErr, c.stdErr) << c.name;
        EXPECT_EQ(seen.log, c.log) << c.name;
        EXPECT_EQ(seen.events, c.events) << c.name;
    }
    // Outside a run: memory, or no failure at all (std::terminate called as it is).
    for (const bool memory : {true, false}) {
        FakeProcessApi fp;
        try {
            if (memory) throw std::bad_alloc();
            EXPECT_EQ(wrapper::EndOnTerminate(), 2);
        } catch (...) {
            EXPECT_EQ(wrapper::EndOnTerminate(), 2);
        }
        EXPECT_EQ(fp.stdErr->bytes, internal) << memory;
        EXPECT_TRUE(fp.events.empty()) << memory;
    }
}

}  // namespace
