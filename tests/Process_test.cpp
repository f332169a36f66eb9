#include "tool/rtl/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "FailingAllocator.h"
#include "FakeWindows.h"
#include "tool/RepairRun.h"
#include "tool/rtl/Exceptions.h"
#include "tool/rtl/StdOut.h"

namespace {

// Every address lies 0x1000 bytes into its module in the fake.
const std::string kAt = " in module ics-repair.exe at 0000000000001000.\r\n";
const std::string kKey = "software\\microsoft\\windows\\currentversion\\sharedaccess";

const void* SomeCodeAddress() {
    return reinterpret_cast<const void*>(&SomeCodeAddress);
}

TEST(UnhandledExceptionReport, Layout) {
    struct Case {
        const char* name;
        std::u16string className;
        std::u16string message;
        std::string stdErr;
    };
    const std::u16string longMessage(2000, u'x');
    const std::string reportHead = "Exception EInOutError" + kAt;
    const Case cases[] = {
        {"message gets a period", u"EInOutError", u"I/O error 105", reportHead + "I/O error 105.\r\n\r\n"},
        {"message ending in a period keeps one", u"EInOutError", u"Done.", reportHead + "Done.\r\n\r\n"},
        {"empty message: empty line, no period", u"EInOutError", u"", reportHead + "\r\n\r\n"},
        {"cut at 1024 characters", u"EInOutError", longMessage,
         reportHead + std::string(1024 - reportHead.size(), 'x') + "\r\n"},
        {"OEM code page", u"EInOutError", u"\u041E\u0448\u0438\u0431\u043A\u0430",
         reportHead + "\x8E\xE8\xA8\xA1\xAA\xA0.\r\n\r\n"},
    };
    for (const Case& c : cases) {
        fake::FakeWindows fw;
        fw.oemCP = 866;
        const fake::Outcome outcome =
            fw.RunInChild([&] { rtl::ReportUnhandledException(c.className, c.message, SomeCodeAddress()); });
        EXPECT_EQ(outcome.stdErr, c.stdErr) << c.name;
        EXPECT_EQ(outcome.exitCode, 1) << c.name;
        std::size_t stdErrWrites = 0;
        for (const auto& call : outcome.calls) stdErrWrites += call.rfind("WriteFile(stderr", 0) == 0;
        EXPECT_EQ(stdErrWrites, 2u) << c.name << ": the report, then CR LF";
        const auto convert = std::find_if(outcome.calls.begin(), outcome.calls.end(),
                                          [](const auto& call) { return call.rfind("WideCharToMultiByte(", 0) == 0; });
        ASSERT_NE(convert, outcome.calls.end()) << c.name;
        EXPECT_EQ(convert->rfind("WideCharToMultiByte(1, 0, ", 0), 0u) << c.name << ": the OEM code page, no flags";
    }
}

// A report that cannot be converted is lost: nothing of it is written, the line end still is.
TEST(UnhandledExceptionReport, FailedConversionWritesOnlyTheLineEnd) {
    fake::FakeWindows fw;
    fw.failures.push_back({"WideCharToMultiByte", 0, win::ERROR_INSUFFICIENT_BUFFER});
    const fake::Outcome outcome =
        fw.RunInChild([] { rtl::ReportUnhandledException(u"Exception", u"m", SomeCodeAddress()); });
    EXPECT_EQ(outcome.stdErr, "\r\n");
    EXPECT_EQ(outcome.exitCode, 1);
}

// The module's path is read into room for 260 units: a longer one is cut there, and its name is what
// follows the last backslash of the 260 (the host tests under AddressSanitizer catch a read past the room).
TEST(UnhandledExceptionReport, ModuleNameIsWhatFollowsTheLastBackslash) {
    const std::u16string folder = u"C:\\" + std::u16string(250, u'd') + u"\\";
    const std::pair<std::u16string, std::string> cases[] = {
        {u"C:\\Program Files\\Tools\\ics-repair.exe", "ics-repair.exe"},
        {u"ics-repair.exe", "ics-repair.exe"},
        {u"\\\\?\\C:\\x\\", ""},
        {u"C:\\" + std::u16string(256, u'n') + u"x", std::string(256, 'n') + "x"},   // 260: whole
        {u"C:\\" + std::u16string(256, u'n') + u"xy", std::string(256, 'n') + "x"},  // 261: cut to 260
        {folder + u"ics-repair.exe" + std::u16string(400, u'z'), "ics-re"},          // 668: cut inside the name
    };
    for (const auto& [path, name] : cases) {
        fake::FakeWindows fw;
        fw.modulePath = path;
        const fake::Outcome outcome =
            fw.RunInChild([] { rtl::ReportUnhandledException(u"Exception", u"m", SomeCodeAddress()); });
        EXPECT_EQ(outcome.stdErr, "Exception Exception in module " + name + " at 0000000000001000.\r\nm.\r\n\r\n")
            << path.size();
    }
}

TEST(UnhandledExceptionReport, StandardOutputIsHandedOverFirst) {
    fake::FakeWindows fw;
    const fake::Outcome outcome = fw.RunInChild([] {
        rtl::StdOut().WriteText(u"held");
        rtl::ReportUnhandledException(u"Exception", u"m", SomeCodeAddress());
    });
    EXPECT_EQ(outcome.stdOut, "held");
    std::vector<std::string> writes;
    for (const auto& call : outcome.calls) {
        if (call.rfind("WriteFile(", 0) == 0) writes.push_back(call.substr(10, 6));
    }
    EXPECT_EQ(writes, (std::vector<std::string>{"stdout", "stderr", "stderr"}));
}

// The code stands right-aligned in three places, so that the line is always 37 characters.
TEST(RuntimeErrorLine, ThirtySevenCharactersAndTheCodeAsStatus) {
    const std::pair<std::uint8_t, std::string> cases[] = {
        {217, "Runtime error 217 at 00000000004015A3\r\n"},
        {1, "Runtime error   1 at 00000000004015A3\r\n"},
        {40, "Runtime error  40 at 00000000004015A3\r\n"},
        {255, "Runtime error 255 at 00000000004015A3\r\n"},
    };
    for (const auto& [code, line] : cases) {
        fake::FakeWindows fw;
        const fake::Outcome outcome = fw.RunInChild(
            [code = code] { rtl::RuntimeError(code, reinterpret_cast<const void*>(std::uintptr_t{0x4015A3})); });
        EXPECT_EQ(outcome.stdOut, line) << int{code};
        EXPECT_EQ(outcome.stdErr, "") << int{code};
        EXPECT_EQ(outcome.exitCode, code);
    }
}

TEST(RuntimeErrorLine, TakesTheUnhandledPathBeforeTheReportingIsInPlace) {
    fake::FakeWindows fw;
    const fake::Outcome outcome = fw.RunInChild([] {
        try {
            throw rtl::Exception(u"during start-up");
        } catch (...) {
            rtl::HandleUncaughtFailure(reinterpret_cast<const void*>(std::uintptr_t{0x7FF6A0001234}));
        }
    });
    EXPECT_EQ(outcome.stdOut, "Runtime error 217 at 00007FF6A0001234\r\n");
    EXPECT_EQ(outcome.exitCode, 217);
}

// Whole runs that end on the unhandled-exception path.
struct UnhandledCase {
    const char* name;
    std::function<void(fake::FakeWindows&)> arrange;
    std::string stdOut;
    std::string stdErr;
    int exitCode;
};

TEST(RepairRunUnhandled, ReportsAndExitStatuses) {
    const std::string longText(300, 'L');
    const UnhandledCase cases[] = {
        {"no standard output: both report lines fail with 105", [](auto& fw) { fw.stdOut.reset(); }, "",
         "Exception EInOutError" + kAt + "I/O error 105.\r\n\r\n", 1},
        {"no standard output and no standard error",
         [](auto& fw) {
             fw.stdOut.reset();
             fw.stdErr.reset();
         },
         "", "", 1},
        {"every console hand-over fails",
         [](auto& fw) {
             fw.stdOut->type = win::FILE_TYPE_CHAR;
             fw.stdOut->failWrites = win::ERROR_DISK_FULL;
         },
         "", "Exception EInOutError" + kAt + "I/O error 112.\r\n\r\n", 1},
        {"a long error line on a pipe is partly handed over, then fails",
         [&](auto& fw) {
             fw.stdOut->type = win::FILE_TYPE_PIPE;
             fw.stdOut->failWrites = win::ERROR_BROKEN_PIPE;
             fw.stdOut->failFromWrite = 1;
             fw.services[u"SharedAccess"].refuseStart = win::ERROR_SERVICE_DISABLED;
             fw.messages[1058] = fake::Utf16(longText);
         },
         ("Error: EOSError: System Error.  Code: 1058.\r\n" + longText).substr(0, 128),
         "Exception EInOutError" + kAt + "I/O error 109.\r\n\r\n", 1},
        {"no standard output and an error line longer than the buffer",
         [&](auto& fw) {
             fw.stdOut.reset();
             fw.services[u"SharedAccess"].refuseStart = win::ERROR_SERVICE_DISABLED;
             fw.messages[1058] = fake::Utf16(longText);
         },
         "", "Exception EInOutError" + kAt + "I/O error 105.\r\n\r\n", 1},
        {"a failure of no class of the tool's own passes the handler",
         [](auto& fw) {
             fw.onCall = [](const std::string& name) {
                 if (name == "RegSetValueExW") throw std::runtime_error("not ours");
             };
         },
         "", "Exception St13runtime_error" + kAt + "\r\n\r\n", 1},
        {"every write to a disk file fails: the success line, then the error line",
         [](auto& fw) {
             fw.stdOut->type = win::FILE_TYPE_DISK;
             fw.stdOut->failWrites = win::ERROR_DISK_FULL;
         },
         "", "Exception EInOutError" + kAt + "I/O error 112.\r\n\r\n", 1},
        {"every write to a pipe whose reader has gone fails",
         [](auto& fw) {
             fw.stdOut->type = win::FILE_TYPE_PIPE;
             fw.stdOut->failWrites = win::ERROR_NO_DATA;
         },
         "", "Exception EInOutError" + kAt + "I/O error 232.\r\n\r\n", 1},
        {"a read-only file handle refuses the write",
         [](auto& fw) {
             fw.stdOut->type = win::FILE_TYPE_DISK;
             fw.stdOut->failWrites = win::ERROR_ACCESS_DENIED;
         },
         "", "Exception EInOutError" + kAt + "File access denied.\r\n\r\n", 1},
    };
    for (const UnhandledCase& c : cases) {
        fake::FakeWindows fw;
        fw.services[u"SharedAccess"];
        c.arrange(fw);
        const fake::Outcome outcome = fw.RunInChild([] { RunRepair(); });
        EXPECT_EQ(outcome.stdOut, c.stdOut) << c.name;
        EXPECT_EQ(outcome.stdErr, c.stdErr) << c.name;
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name;
        EXPECT_TRUE(outcome.leaks.empty()) << c.name;
    }
}

TEST(RepairRunUnhandled, MissingStandardOutputStillRepairs) {
    fake::FakeWindows fw;
    fw.stdOut.reset();
    fw.services[u"SharedAccess"].state = win::SERVICE_RUNNING;
    const fake::Outcome outcome = fw.RunInChild([] { RunRepair(); });
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.registry.at(kKey).count("EnableRebootPersistConnection"), 1u);
    EXPECT_EQ(outcome.services.at("SharedAccess").first, win::SERVICE_RUNNING);
    std::size_t requests = 0;
    for (const auto& call : outcome.calls) {
        requests += call.rfind("ControlService(", 0) == 0 || call.rfind("StartServiceW(", 0) == 0;
    }
    EXPECT_EQ(requests, 2u);
}

TEST(RepairRunUnhandled, ForeignFailureStillReleasesTheRegistryObjectFirst) {
    fake::FakeWindows fw;
    fw.onCall = [](const std::string& name) {
        if (name == "RegSetValueExW") throw 42;
    };
    const fake::Outcome outcome = fw.RunInChild([] { RunRepair(); });
    EXPECT_EQ(outcome.stdErr, "Exception i" + kAt + "\r\n\r\n");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.leaks.empty());
}

TEST(RepairRun, MemoryExhaustionIsReportedWithoutFurtherAllocation) {
    fake::FakeWindows fw;
    fw.services[u"SharedAccess"].state = win::SERVICE_RUNNING;
    fw.onCall = [](const std::string& name) {
        if (name != "OpenSCManagerW") return;
        // From here on no allocation of the tool's can succeed, the report's included.
        fake::FailAllocations(true);
        std::u16string grows(100, u'x');
        (void)grows;
    };
    const fake::Outcome outcome = fw.RunInChild([] { RunRepair(); });
    EXPECT_EQ(outcome.stdOut, "Error: EOutOfMemory: Out of memory\r\n");
    EXPECT_EQ(outcome.stdErr, "");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.leaks.empty());
}

}  // namespace
