#include "wrapper/names/RunLock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "WrapperRun.h"

namespace {

using fake::FakeProcessApi;
using wrapper_run::Calls;
using wrapper_run::RunFake;

const std::u16string kLog = u"C:\\Logs\\runs.log";
const std::string kLockSddl = "D:(A;;0x120001;;;SY)(A;;0x120001;;;BA)(A;;0x120001;;;OW)O:BA";

// Whatever happens in the run, the lock comes first and goes last: taken before anything is looked at or
// started, released after the record, then its handle closed.
TEST(RunLock, TakenFirstAndReleasedLastOnEveryPath) {
    struct Case {
        const char* name;
        std::vector<fake::ProcessFailure> failures;
        bool toolMissing;
        fake::ScriptedTool tool;
        int status;
    };
    const Case cases[] = {
        {"success", {}, false, {{"Successful\r\n"}, "", 0}, 0},
        {"reported failure", {}, false, {{"Error: x\r\n"}, "", 0}, 1},
        {"tool missing", {}, true, {}, 2},
        {"own path", {{"GetModuleFileNameW", 0, 5}}, false, {}, 2},
        {"log refused", {{"CreateFileW", 0, 5}}, false, {{"Successful\r\n"}, "", 0}, 0},
        {"tool hangs", {}, false, {{}, "", 0, fake::kForever, 0}, 2},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        fp.failures = c.failures;
        fp.tool = c.tool;
        if (c.toolMissing) fp.executables.clear();
        EXPECT_EQ(RunFake(fp, {u"/log", kLog}), c.status) << c.name;
        // Only the console's handler and its event outlive the lock: they are kept to the process's end.
        std::vector<std::string> calls = fp.calls;
        if (!calls.empty() && calls.back() == "CloseHandle(closed event copy)") calls.pop_back();
        if (!calls.empty() && calls.back() == "SetConsoleCtrlHandler(remove)") calls.pop_back();
        ASSERT_GE(calls.size(), 4u) << c.name;
        EXPECT_EQ(calls[0], "ConvertStringSecurityDescriptorToSecurityDescriptorW(" + kLockSddl + ")") << c.name;
        EXPECT_EQ(calls[1], "CreateMutexExW(Global\\ics-repair-run)") << c.name;
        // The descriptor goes once the mutex is made.
        EXPECT_EQ(calls[2], "LocalFree") << c.name;
        EXPECT_EQ(calls[3], "WaitForSingleObject(mutex copy, 455000)") << c.name;
        EXPECT_EQ(calls[calls.size() - 2], "ReleaseMutex(mutex copy)") << c.name;
        EXPECT_EQ(calls.back(), "CloseHandle(mutex copy)") << c.name;
        EXPECT_FALSE(fp.lockHeld) << c.name;
    }
}

// Only those who may repair can hold the lock: SYSTEM and Administrators get exactly the rights to wait,
// release and read its owner, nobody else gets any, and the creator's implicit rights to read and change the
// DACL are cut to the same by an OWNER RIGHTS entry. Its owner is Administrators, which only SYSTEM and an
// elevated administrator may name. The run asks for no more than those rights. The log's lock is made the
// same way.
TEST(RunLock, OnlySystemAndAdministratorsCanHoldIt) {
    const std::string kOnlyRepairers =
        "owner S-1-5-32-544, DACL: S-1-5-18 0x120001, S-1-5-32-544 0x120001, S-1-3-4 0x120001";
    FakeProcessApi fp;
    fp.tool.stdOutWrites = {"Successful\r\n"};
    EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 0);
    EXPECT_EQ(fp.lockSecurity, kOnlyRepairers);
    EXPECT_EQ(fp.lockAccess, win::SYNCHRONIZE | win::MUTEX_MODIFY_STATE | win::READ_CONTROL);
    EXPECT_EQ(fp.logLock.security, kOnlyRepairers);
    EXPECT_EQ(fp.logLock.access, win::SYNCHRONIZE | win::MUTEX_MODIFY_STATE | win::READ_CONTROL);
}

// The wait is what the caller gives it (what is left of the run's budget), and its end is a failure in the
// budget's words, without a Windows call; the lock says nothing itself.
TEST(RunLock, WaitsWhatItIsGiven) {
    for (const std::uint32_t waitMs : {0u, 1u, 1234u, 455'000u}) {
        FakeProcessApi fp;
        fp.otherRun.holdsLockUntil = fp.now + waitMs + 1;
        const win::ULONGLONG start = fp.now;
        {
            const wrapper::Result<wrapper::RunLock> lock = wrapper::TakeRunLock(waitMs);
            ASSERT_FALSE(lock) << waitMs;
            EXPECT_EQ(wrapper::NoReportReason(lock.failure()),
                      "no report: the run's 480 s ran out while waiting for another run")
                << waitMs;
            EXPECT_EQ(lock.failure().call, "") << waitMs;
        }
        EXPECT_EQ(Calls(fp, "WaitForSingleObject"),
                  std::vector<std::string>{"WaitForSingleObject(mutex copy, " + std::to_string(waitMs) + ")"})
            << waitMs;
        EXPECT_EQ(fp.now - start, waitMs) << waitMs;
        EXPECT_EQ(fp.stdErr->bytes, "") << waitMs;
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{}) << waitMs;
    }
    FakeProcessApi fp;
    fp.otherRun.holdsLockUntil = fp.now + 1234;
    {
        const wrapper::Result<wrapper::RunLock> lock = wrapper::TakeRunLock(1234);
        EXPECT_TRUE(lock);
        EXPECT_TRUE(fp.lockHeld);
    }
    EXPECT_FALSE(fp.lockHeld);
    EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
}

TEST(RunLock, AnAbandonedLockIsTaken) {
    FakeProcessApi fp;
    fp.otherRun.abandonedLock = true;
    fp.tool.stdOutWrites = {"Successful\r\n"};
    EXPECT_EQ(RunFake(fp, {u"/log", kLog}), 0);
    EXPECT_EQ(fp.stdErr->bytes, "");
    EXPECT_EQ(fp.starts.size(), 1u);
}

// The lock wait is the run's first step: it gets the run's budget, less what is kept for the record.
TEST(RunLock, ARunWaitsForAnotherWithinItsBudget) {
    struct Case {
        win::ULONGLONG heldFor;
        bool runs;
    };
    const Case cases[] = {{1, true},       {60'000, true},   {240'000, true},
                          {245'000, true}, {455'001, false}, {fake::kForever - 2'000'000, false}};
    for (const Case& c : cases) {
        FakeProcessApi fp;
        const win::ULONGLONG start = fp.now;
        fp.otherRun.holdsLockUntil = start + c.heldFor;
        fp.tool.stdOutWrites = {"Successful\r\n"};
        const int status = RunFake(fp, {u"/log", kLog});
        if (c.runs) {
            EXPECT_EQ(status, 0) << c.heldFor;
            EXPECT_EQ(fp.starts.size(), 1u) << c.heldFor;
            EXPECT_EQ(fp.stdErr->bytes, "") << c.heldFor;
            EXPECT_EQ(fp.files[kLog].bytes, "2026-12-20T05:35:12Z PC-0042 0 Successful\r\n");
        } else {
            EXPECT_EQ(status, 2) << c.heldFor;
            EXPECT_EQ(fp.now - start, 455'000u) << c.heldFor;
            // Nothing looked at, nothing started; still a record that says why.
            EXPECT_TRUE(fp.starts.empty()) << c.heldFor;
            EXPECT_TRUE(Calls(fp, "GetModuleFileNameW").empty()) << c.heldFor;
            EXPECT_EQ(fp.stdErr->bytes,
                      "ics-repair-run: no report: the run's 480 s ran out while waiting for another run\r\n");
            EXPECT_EQ(fp.files[kLog].bytes,
                      "2026-12-20T05:35:12Z PC-0042 2 no report: the run's 480 s ran out while waiting for another "
                      "run\r\n");
            // Never released: it was not taken.
            EXPECT_TRUE(Calls(fp, "ReleaseMutex(mutex copy)").empty()) << c.heldFor;
        }
    }
}

// /check only reads: it takes no lock, so it answers at once while a repair runs, and says its line.
TEST(RunLock, ACheckTakesNoLockAndAnswersWhileAnotherRunHoldsIt) {
    FakeProcessApi fp;
    fp.otherRun.holdsLockUntil = fake::kForever - 2'000'000;
    const win::ULONGLONG start = fp.now;
    EXPECT_EQ(RunFake(fp, {u"/check", u"/log", kLog}), 1);
    EXPECT_EQ(fp.now, start);
    EXPECT_TRUE(Calls(fp, "CreateMutexExW(Global\\ics-repair-run)").empty());
    EXPECT_TRUE(fp.stdOut->bytes.starts_with("Not repaired: ")) << fp.stdOut->bytes;
    EXPECT_TRUE(fp.files[kLog].bytes.starts_with("2026-12-20T05:35:12Z PC-0042 1 Not repaired: "));
}

TEST(RunLock, AUsageErrorTakesNoLock) {
    FakeProcessApi fp;
    EXPECT_EQ(RunFake(fp, {u"/x"}), 2);
    EXPECT_TRUE(Calls(fp, "CreateMutexExW").empty());
}

}  // namespace
