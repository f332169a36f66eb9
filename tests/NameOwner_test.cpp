// A name that another program made first: the run lock, the marker of a tool at work and the log's lock,
// each found with the owner its maker gave it (none, a user's, SYSTEM, Administrators), in the fake's
// virtual time. Another run's name is waited for; another program's is refused at once.
#include "wrapper/names/NameOwner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "WrapperRun.h"

namespace {

using fake::FakeProcessApi;
using fake::kForever;
using wrapper_run::Calls;
using wrapper_run::RunFake;

const std::u16string kLog = u"C:\\Logs\\runs.log";
const std::string kStamp = "2026-12-20T05:35:12Z PC-0042 ";

struct OwnerCase {
    const char* name;
    fake::Owner owner;
    bool theWrappers;
    std::string says;  // what follows "was made by another program" when it is not
};
const OwnerCase kOwners[] = {
    {"no owner", std::nullopt, false, " (no owner)"},
    {"a user", fake::kUser, false, " (owner S-1-5-21-1004336348-1177238915-682003330-1001)"},
    {"the Users group", fake::Owner("S-1-5-32-545"), false, " (owner S-1-5-32-545)"},
    {"SYSTEM", fake::kSystem, true, ""},
    {"Administrators", fake::kAdministrators, true, ""},
    // Near misses: SYSTEM's sub-authority with a third byte, the null authority without any, an authority
    // too large for a decimal (Windows writes it in hexadecimal).
    {"S-1-5-65554", fake::Owner("S-1-5-65554"), false, " (owner S-1-5-65554)"},
    {"S-1-0", fake::Owner("S-1-0"), false, " (owner S-1-0)"},
    {"LOCAL SERVICE", fake::Owner("S-1-5-19"), false, " (owner S-1-5-19)"},
    {"authority 2^32", fake::Owner("S-1-4294967296-18"), false, " (owner S-1-0x000100000000-18)"},
};

std::string NotOurs(const std::string& name, const OwnerCase& c) {
    return "no report: " + name + " was made by another program" + c.says;
}

// A run lock that is there already: another run's is waited for; another program's ends the run at once,
// whether it holds the mutex or not, before anything is looked at or started.
TEST(NameOwner, ARunLockAnotherProgramMadeEndsTheRunAtOnce) {
    for (const OwnerCase& c : kOwners) {
        for (const win::ULONGLONG heldFor : {win::ULONGLONG{0}, win::ULONGLONG{3'000}, kForever - 2'000'000}) {
            for (const std::u16string mode : {u"", u"/ifneeded"}) {
                FakeProcessApi fp;
                const win::ULONGLONG start = fp.now;
                fp.otherRun.holdsLockUntil = start + heldFor;
                fp.otherRun.lockOwner = c.owner;
                fp.tool.stdOutWrites = {"Successful\r\n"};
                std::vector<std::u16string> arguments = {u"/log", kLog};
                if (!mode.empty()) arguments.push_back(mode);
                const int status = RunFake(fp, arguments);
                const std::string label = std::string(c.name) + " " + std::to_string(heldFor);
                EXPECT_EQ(Calls(fp, "GetSecurityInfo"), std::vector<std::string>{"GetSecurityInfo(mutex copy)"})
                    << label;
                if (c.theWrappers && heldFor < kForever - 2'000'000) {
                    EXPECT_NE(status, 2) << label;
                    EXPECT_EQ(fp.starts.size(), 1u) << label;
                    EXPECT_GE(fp.now - start, heldFor) << label;
                    continue;
                }
                if (c.theWrappers) continue;  // held past the budget: the wait's own end, pinned elsewhere
                const std::string reason = NotOurs("Global\\ics-repair-run", c);
                EXPECT_EQ(status, 2) << label;
                EXPECT_EQ(fp.now, start) << label;
                EXPECT_TRUE(fp.starts.empty()) << label;
                EXPECT_TRUE(Calls(fp, "WaitForSingleObject(mutex").empty()) << label;
                EXPECT_TRUE(Calls(fp, "GetModuleFileNameW").empty()) << label;
                EXPECT_EQ(fp.stdOut->bytes, "") << label;
                EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + reason + "\r\n") << label;
                EXPECT_EQ(fp.files[kLog].bytes, kStamp + "2 " + reason + "\r\n") << label;
                ASSERT_EQ(fp.events.size(), 1u) << label;
                EXPECT_EQ(fp.events[0].id, 0xE00003EBu) << label;
            }
        }
    }
}

// A marker that is there once the lock is taken: another run's tool is waited for; another program's
// marker ends the run at once, and no tool starts.
TEST(NameOwner, AMarkerAnotherProgramMadeEndsTheRunAtOnce) {
    for (const OwnerCase& c : kOwners) {
        FakeProcessApi fp;
        const win::ULONGLONG start = fp.now;
        fp.otherRun.toolWorksUntil = start + 7'000;
        fp.otherRun.markerOwner = c.owner;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        const int status = RunFake(fp, {u"/log", kLog});
        if (c.theWrappers) {
            EXPECT_EQ(status, 0) << c.name;
            EXPECT_GE(fp.process.startedAt, start + 7'000) << c.name;
            EXPECT_EQ(fp.stdErr->bytes, "") << c.name;
            // Looked at each time it is found (and then waited for): a name can go and be made again by another.
            EXPECT_EQ(Calls(fp, "GetSecurityInfo(tool marker copy)").size(), Calls(fp, "Sleep").size()) << c.name;
            EXPECT_GT(Calls(fp, "Sleep").size(), 20u) << c.name;
            continue;
        }
        const std::string reason = NotOurs("Global\\ics-repair-tool-at-work", c);
        EXPECT_EQ(status, 2) << c.name;
        EXPECT_EQ(fp.now, start) << c.name;
        EXPECT_TRUE(fp.starts.empty()) << c.name;
        EXPECT_TRUE(Calls(fp, "Sleep").empty()) << c.name;
        EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + reason + "\r\n") << c.name;
        EXPECT_EQ(fp.files[kLog].bytes, kStamp + "2 " + reason + "\r\n") << c.name;
    }
}

// A marker made by another program between the look and this run's own marker: the create opens the name
// that is there, and the tool does not start with another program's name to hold.
TEST(NameOwner, AMarkerNameTakenBeforeTheToolStartsKeepsTheToolFromStarting) {
    for (const OwnerCase& c : kOwners) {
        FakeProcessApi fp;
        // The look finds nothing; the name is there when the marker is made.
        fp.failures = {{"OpenEventW", 1, win::ERROR_FILE_NOT_FOUND}};
        fp.otherRun.toolWorksUntil = kForever;
        fp.otherRun.markerOwner = c.owner;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        const int status = RunFake(fp, {u"/log", kLog});
        EXPECT_EQ(Calls(fp, "GetSecurityInfo(tool marker copy)").size(), 1u) << c.name;
        if (c.theWrappers) {
            EXPECT_EQ(status, 0) << c.name;
            EXPECT_EQ(fp.starts.size(), 1u) << c.name;
            continue;
        }
        const std::string reason = NotOurs("Global\\ics-repair-tool-at-work", c);
        EXPECT_EQ(status, 2) << c.name;
        EXPECT_TRUE(fp.starts.empty()) << c.name;
        EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + reason + "\r\n") << c.name;
        EXPECT_EQ(fp.files[kLog].bytes, kStamp + "2 " + reason + "\r\n") << c.name;
    }
}

// A log lock that another program made is not waited for: the record is written without it, said on
// standard error, in every mode, and the run's status stays what it was.
TEST(NameOwner, ALogLockAnotherProgramMadeIsNotWaitedFor) {
    for (const OwnerCase& c : kOwners) {
        for (const std::u16string mode : {u"/check", u"/ifneeded", u""}) {
            FakeProcessApi fp;
            fp.logLock.otherHoldsUntil = fp.now + 2'000;
            fp.logLock.otherOwner = c.owner;
            fp.tool.stdOutWrites = {"Successful\r\n"};
            std::vector<std::u16string> arguments = {u"/log", kLog};
            if (!mode.empty()) arguments.push_back(mode);
            const int status = RunFake(fp, arguments);
            const std::string label = std::string(c.name) + " " + std::string(mode.begin(), mode.end());
            EXPECT_NE(status, 2) << label;
            ASSERT_EQ(fp.logLock.writesHeld.size(), 1u) << label;
            EXPECT_EQ(fp.logLock.writesHeld[0], c.theWrappers) << label;
            const std::string lockWait = mode == u"/check" ? "WaitForMultipleObjects(1" : "WaitForMultipleObjects(2";
            EXPECT_EQ(Calls(fp, lockWait + ", log mutex copy").size(), c.theWrappers ? 1u : 0u) << label;
            EXPECT_EQ(fp.files[kLog].bytes.rfind(kStamp + std::to_string(status) + " ", 0), 0u) << label;
            const std::string said = c.theWrappers ? ""
                                                   : "ics-repair-run: Global\\ics-repair-log was made by another "
                                                     "program" +
                                                         c.says + ", the record is written without the log's lock\r\n";
            EXPECT_EQ(fp.stdErr->bytes, said) << label;
        }
    }
}

// An owner that cannot be read is a failure with its call and error: never taken for the wrapper's own,
// never for another program's.
TEST(NameOwner, AnOwnerThatCannotBeReadIsAFailureOfItsOwn) {
    struct Case {
        const char* name;
        std::function<void(FakeProcessApi&)> setUp;
        std::string failure;
        int status;
    };
    const Case cases[] = {
        {"run lock", [](FakeProcessApi& fp) { fp.otherRun.holdsLockUntil = fp.now; },
         "cannot take the machine's run lock (GetSecurityInfo, Windows error 5)", 2},
        {"marker's look", [](FakeProcessApi& fp) { fp.otherRun.toolWorksUntil = fp.now + 1; },
         "cannot look for the tool of an earlier run (GetSecurityInfo, Windows error 5)", 2},
        {"marker's create",
         [](FakeProcessApi& fp) {
             fp.failures.push_back({"OpenEventW", 1, win::ERROR_FILE_NOT_FOUND});
             fp.otherRun.toolWorksUntil = kForever;
         },
         "cannot mark the run of ics-repair.exe for later runs (GetSecurityInfo, Windows error 5)", 2},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.failures = {{"GetSecurityInfo", 0, 5}};
        c.setUp(fp);
        fp.tool.stdOutWrites = {"Successful\r\n"};
        EXPECT_EQ(RunFake(fp, {u"/log", kLog}), c.status) << c.name;
        EXPECT_TRUE(fp.starts.empty()) << c.name;
        EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + c.failure + "\r\n") << c.name;
        EXPECT_EQ(fp.files[kLog].bytes, kStamp + "2 no report: " + c.failure + "\r\n") << c.name;
    }
    FakeProcessApi fp;
    fp.failures = {{"GetSecurityInfo log", 0, 5}};
    fp.logLock.otherHoldsUntil = fp.now;
    fp.tool.stdOutWrites = {"Successful\r\n"};
    EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 0);
    EXPECT_EQ(fp.stdErr->bytes,
              "ics-repair-run: cannot take the log's lock, the record is written without it (GetSecurityInfo, Windows "
              "error 5)\r\n");
    EXPECT_EQ(fp.logLock.writesHeld, std::vector<bool>{false});
}

// Where Windows cannot make a name's descriptor, or write out another program's owner, that is a failure with
// its call, as the create's own would be: the run lock and the marker end the run, the log's lock leaves the
// record to be written without it.
TEST(NameOwner, ADescriptorOrAnOwnerWindowsCannotWriteIsAFailureOfItsOwn) {
    const std::string convert = "ConvertStringSecurityDescriptorToSecurityDescriptorW";
    struct Case {
        const char* name;
        fake::ProcessFailure failure;
        std::function<void(FakeProcessApi&)> setUp;
        std::string said;
        int status;
    };
    const Case cases[] = {
        {"run lock's descriptor",
         {convert, 1, 8},
         [](FakeProcessApi&) {},
         "cannot take the machine's run lock (" + convert + ", Windows error 8)",
         2},
        {"marker's descriptor",
         {convert, 2, 8},
         [](FakeProcessApi&) {},
         "cannot mark the run of ics-repair.exe for later runs (" + convert + ", Windows error 8)",
         2},
        {"log lock's descriptor",
         {convert, 3, 8},
         [](FakeProcessApi&) {},
         "cannot take the log's lock, the record is written without it (" + convert + ", Windows error 8)",
         0},
        {"run lock's owner",
         {"ConvertSidToStringSidW", 1, 8},
         [](FakeProcessApi& fp) {
             fp.otherRun.holdsLockUntil = fp.now;
             fp.otherRun.lockOwner = fake::kUser;
         },
         "cannot take the machine's run lock (ConvertSidToStringSidW, Windows error 8)",
         2},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.failures = {c.failure};
        c.setUp(fp);
        fp.tool.stdOutWrites = {"Successful\r\n"};
        EXPECT_EQ(RunFake(fp, {u"/log", kLog}), c.status) << c.name;
        EXPECT_EQ(fp.starts.size(), c.status == 2 ? 0u : 1u) << c.name;
        EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + c.said + "\r\n") << c.name;
        const std::string record = c.status == 2 ? "2 no report: " + c.said : "0 Successful";
        EXPECT_EQ(fp.files[kLog].bytes, kStamp + record + "\r\n") << c.name;
    }
}

// A run that makes each name itself reads no owner: the names are its own.
TEST(NameOwner, NamesThisRunMadeAreNotLookedAt) {
    for (const std::u16string mode : {u"/ifneeded", u""}) {
        FakeProcessApi fp;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        std::vector<std::u16string> arguments = {u"/log", kLog};
        if (!mode.empty()) arguments.push_back(mode);
        EXPECT_NE(RunFake(fp, arguments), 2);
        EXPECT_TRUE(Calls(fp, "GetSecurityInfo").empty());
        EXPECT_EQ(fp.starts.size(), 1u);
        EXPECT_EQ(fp.stdErr->bytes, "");
    }
}

// The names this run makes carry the owner that tells them apart: Administrators, for the lock and for the
// marker its tool holds, so that a later run waits for them.
TEST(NameOwner, TheNamesARunMakesAreOwnedByAdministrators) {
    FakeProcessApi fp;
    fp.tool = {{"Successful\r\n"}, "", 0, 1'000, 0};
    std::optional<fake::Owner> marker, lock;
    fp.onToolRun = [&](FakeProcessApi& f, int) {
        marker = f.MarkerOwner();
        for (const auto& [value, handle] : f.handles) {
            if (handle.object == "mutex") lock = f.named.at(value).owner;
        }
    };
    EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 0);
    EXPECT_EQ(marker, std::optional<fake::Owner>(fake::kAdministrators));
    EXPECT_EQ(lock, std::optional<fake::Owner>(fake::kAdministrators));
}

}  // namespace
