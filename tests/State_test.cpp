#include "wrapper/check/State.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "FakeProcessApi.h"
#include "MachineStates.h"

namespace {

using fake::FakeProcessApi;

wrapper::Facts Facts(wrapper::ValueFact value, bool installed, win::DWORD startType, win::DWORD state) {
    wrapper::Facts facts;
    facts.value = value;
    facts.service.installed = installed;
    facts.service.startType = startType;
    facts.service.state = state;
    return facts;
}

constexpr wrapper::ValueFact kOne{wrapper::ValueFact::Kind::Dword, 1};

TEST(State, EachFactHasItsTextAndTheyComeInOrder) {
    using Kind = wrapper::ValueFact::Kind;
    struct Case {
        wrapper::Facts facts;
        std::string line;
    };
    const Case cases[] = {
        {Facts(kOne, true, win::SERVICE_AUTO_START, win::SERVICE_RUNNING), "Repaired"},
        {Facts(kOne, true, win::SERVICE_AUTO_START, win::SERVICE_START_PENDING), "Repaired"},
        {Facts({Kind::Missing, 0}, true, win::SERVICE_AUTO_START, win::SERVICE_RUNNING),
         "Not repaired: EnableRebootPersistConnection is missing"},
        {Facts({Kind::NotDword, 0}, true, win::SERVICE_AUTO_START, win::SERVICE_RUNNING),
         "Not repaired: EnableRebootPersistConnection is not a REG_DWORD"},
        {Facts({Kind::Dword, 0}, true, win::SERVICE_AUTO_START, win::SERVICE_RUNNING),
         "Not repaired: EnableRebootPersistConnection is 0"},
        {Facts({Kind::Dword, 4294967295u}, true, win::SERVICE_AUTO_START, win::SERVICE_RUNNING),
         "Not repaired: EnableRebootPersistConnection is 4294967295"},
        {Facts(kOne, true, win::SERVICE_BOOT_START, win::SERVICE_RUNNING),
         "Not repaired: SharedAccess start type is boot"},
        {Facts(kOne, true, win::SERVICE_SYSTEM_START, win::SERVICE_RUNNING),
         "Not repaired: SharedAccess start type is system"},
        {Facts(kOne, true, win::SERVICE_DEMAND_START, win::SERVICE_RUNNING),
         "Not repaired: SharedAccess start type is manual"},
        {Facts(kOne, true, win::SERVICE_DISABLED, win::SERVICE_RUNNING),
         "Not repaired: SharedAccess start type is disabled"},
        {Facts(kOne, true, 7, win::SERVICE_RUNNING), "Not repaired: SharedAccess start type is 7"},
        {Facts(kOne, true, 5, win::SERVICE_RUNNING), "Not repaired: SharedAccess start type is 5"},
        {Facts(kOne, true, win::SERVICE_AUTO_START, win::SERVICE_STOPPED), "Not repaired: SharedAccess is stopped"},
        {Facts(kOne, true, win::SERVICE_AUTO_START, win::SERVICE_STOP_PENDING),
         "Not repaired: SharedAccess is stop pending"},
        {Facts(kOne, true, win::SERVICE_AUTO_START, win::SERVICE_PAUSED), "Not repaired: SharedAccess is paused"},
        {Facts(kOne, true, win::SERVICE_AUTO_START, win::SERVICE_PAUSE_PENDING),
         "Not repaired: SharedAccess is pause pending"},
        {Facts(kOne, true, win::SERVICE_AUTO_START, win::SERVICE_CONTINUE_PENDING),
         "Not repaired: SharedAccess is continue pending"},
        {Facts(kOne, true, win::SERVICE_AUTO_START, 9), "Not repaired: SharedAccess state is 9"},
        {Facts(kOne, true, win::SERVICE_AUTO_START, 8), "Not repaired: SharedAccess state is 8"},
        {Facts(kOne, true, win::SERVICE_AUTO_START, 0), "Not repaired: SharedAccess state is 0"},
        {Facts({Kind::Dword, 0}, true, win::SERVICE_DEMAND_START, win::SERVICE_STOPPED),
         "Not repaired: EnableRebootPersistConnection is 0; SharedAccess start type is manual; SharedAccess is "
         "stopped"},
        {Facts(kOne, true, win::SERVICE_DISABLED, win::SERVICE_STOPPED),
         "Not repaired: SharedAccess start type is disabled; SharedAccess is stopped"},
        {Facts(kOne, false, 0, 0), "Not repaired: SharedAccess is not installed"},
        {Facts({Kind::Missing, 0}, false, win::SERVICE_DISABLED, win::SERVICE_STOPPED),
         "Not repaired: EnableRebootPersistConnection is missing; SharedAccess is not installed"},
    };
    for (const Case& c : cases) {
        const wrapper::Check check = wrapper::Judge(c.facts, wrapper::Judging::AsRead);
        EXPECT_EQ(check.line, c.line);
        EXPECT_EQ(check.status, c.line == "Repaired" ? 0 : 1) << c.line;
    }
}

// Every call of a check on a repaired machine, in order: read access only, every handle closed.
TEST(State, ACheckAsksOnlyForReadAccessAndClosesEverything) {
    FakeProcessApi fp;
    machine::SetRepaired(fp);
    const wrapper::Check check = wrapper::CheckState(wrapper::Judging::AsRead);
    EXPECT_EQ(check.line, "Repaired");
    EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
    EXPECT_EQ(fp.machine.accessRequests, (std::vector<fake::AccessRequest>{
                                             {"RegOpenKeyExW", win::KEY_QUERY_VALUE | win::KEY_WOW64_64KEY},
                                             {"OpenSCManagerW", win::SC_MANAGER_CONNECT},
                                             {"OpenServiceW", win::SERVICE_QUERY_CONFIG | win::SERVICE_QUERY_STATUS}}));
    // One read of the configuration: QueryServiceConfigW's page gives 8 KB as its largest.
    EXPECT_EQ(fp.calls, (std::vector<std::string>{
                            "RegOpenKeyExW(Software\\Microsoft\\Windows\\CurrentVersion\\SharedAccess, 0x101)",
                            "RegQueryValueExW(EnableRebootPersistConnection, 4)",
                            "RegCloseKey(key)",
                            "OpenSCManagerW(0x1)",
                            "OpenServiceW(SharedAccess, 0x5)",
                            "QueryServiceConfigW(8192)",
                            "QueryServiceStatus",
                            "CloseServiceHandle(service)",
                            "CloseServiceHandle(service manager)",
                        }));
    EXPECT_EQ(fp.stdErr->bytes, "");
}

TEST(State, TheValueAsTheRegistryHoldsIt) {
    struct Case {
        const char* name;
        bool keyPresent;
        std::optional<fake::RegistryValue> value;
        std::string fact;  // empty: the value is right
    };
    const std::string one("\x01\0\0\0", 4);
    const Case cases[] = {
        {"REG_DWORD 1", true, fake::Dword(1), ""},
        {"key absent", false, std::nullopt, "EnableRebootPersistConnection is missing"},
        {"value absent", true, std::nullopt, "EnableRebootPersistConnection is missing"},
        {"REG_DWORD 0", true, fake::Dword(0), "EnableRebootPersistConnection is 0"},
        {"REG_DWORD 2", true, fake::Dword(2), "EnableRebootPersistConnection is 2"},
        {"REG_SZ", true, fake::RegistryValue{1, std::string("1\0\0\0", 4)},
         "EnableRebootPersistConnection is not a REG_DWORD"},
        {"REG_BINARY of four bytes", true, fake::RegistryValue{3, one},
         "EnableRebootPersistConnection is not a REG_DWORD"},
        {"REG_DWORD_BIG_ENDIAN", true, fake::RegistryValue{5, std::string("\0\0\0\x01", 4)},
         "EnableRebootPersistConnection is not a REG_DWORD"},
        {"REG_QWORD 1", true, fake::RegistryValue{11, one + std::string(4, '\0')},
         "EnableRebootPersistConnection is not a REG_DWORD"},
        {"REG_DWORD of two bytes", true, fake::RegistryValue{4, std::string("\x01\0", 2)},
         "EnableRebootPersistConnection is not a REG_DWORD"},
        {"REG_DWORD of no bytes", true, fake::RegistryValue{4, ""}, "EnableRebootPersistConnection is not a REG_DWORD"},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        machine::SetRepaired(fp);
        machine::Set(fp, c.value, win::SERVICE_AUTO_START, {win::SERVICE_RUNNING});
        if (!c.keyPresent) fp.machine.registry.clear();
        const wrapper::Check check = wrapper::CheckState(wrapper::Judging::AsRead);
        EXPECT_EQ(check.line, c.fact.empty() ? "Repaired" : "Not repaired: " + c.fact) << c.name;
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(fp.stdErr->bytes, "") << c.name;
    }
}

TEST(State, AServiceThatIsNotInstalledEndsTheReads) {
    FakeProcessApi fp;
    machine::SetRepaired(fp);
    fp.machine.services.clear();
    const wrapper::Check check = wrapper::CheckState(wrapper::Judging::AsRead);
    EXPECT_EQ(check.line, "Not repaired: SharedAccess is not installed");
    EXPECT_EQ(check.status, 1);
    EXPECT_FALSE(check.facts.service.installed);
    EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
    EXPECT_EQ(fp.calls.back(), "CloseServiceHandle(service manager)");
    EXPECT_EQ(fp.stdErr->bytes, "");
}

TEST(State, TheServiceAsTheServiceControlManagerReportsIt) {
    FakeProcessApi fp;
    machine::Set(fp, fake::Dword(1), win::SERVICE_DISABLED, {win::SERVICE_PAUSED});
    const wrapper::Check check = wrapper::CheckState(wrapper::Judging::AsRead);
    EXPECT_EQ(check.line, "Not repaired: SharedAccess start type is disabled; SharedAccess is paused");
    EXPECT_EQ(check.facts.service.startType, win::SERVICE_DISABLED);
    EXPECT_EQ(check.facts.service.state, win::SERVICE_PAUSED);
}

// Any other failure of a read: what could not be read and the code, on standard output and standard error,
// and nothing read after it; every handle still closed.
TEST(State, AReadThatFailsIsSaidAndNothingAfterItIsRead) {
    struct Case {
        fake::ProcessFailure failure;
        std::string what;
        std::string lastCall;
    };
    const Case cases[] = {
        {{"RegOpenKeyExW", 0, 5},
         "EnableRebootPersistConnection (RegOpenKeyExW, Windows error 5)",
         "RegOpenKeyExW(Software\\Microsoft\\Windows\\CurrentVersion\\SharedAccess, 0x101)"},
        {{"RegQueryValueExW", 0, 5},
         "EnableRebootPersistConnection (RegQueryValueExW, Windows error 5)",
         "RegCloseKey(key)"},
        {{"RegQueryValueExW", 0, 1450},
         "EnableRebootPersistConnection (RegQueryValueExW, Windows error 1450)",
         "RegCloseKey(key)"},
        {{"OpenSCManagerW", 0, 5}, "SharedAccess (OpenSCManagerW, Windows error 5)", "OpenSCManagerW(0x1)"},
        {{"OpenServiceW", 0, 5}, "SharedAccess (OpenServiceW, Windows error 5)", "CloseServiceHandle(service manager)"},
        {{"QueryServiceConfigW", 0, 5},
         "SharedAccess start type (QueryServiceConfigW, Windows error 5)",
         "CloseServiceHandle(service manager)"},
        // A configuration larger than its documented most is no configuration the check can read.
        {{"QueryServiceConfigW", 0, 122},
         "SharedAccess start type (QueryServiceConfigW, Windows error 122)",
         "CloseServiceHandle(service manager)"},
        {{"QueryServiceStatus", 0, 5},
         "SharedAccess state (QueryServiceStatus, Windows error 5)",
         "CloseServiceHandle(service manager)"},
    };
    for (const Case& c : cases) {
        FakeProcessApi fp;
        machine::SetRepaired(fp);
        fp.failures = {c.failure};
        const wrapper::Check check = wrapper::CheckState(wrapper::Judging::AsRead);
        EXPECT_EQ(check.status, 2) << c.what;
        EXPECT_EQ(check.line, "Cannot check: " + c.what);
        // The failure comes back for its caller to say; nothing is said here.
        ASSERT_TRUE(check.failure.has_value()) << c.what;
        EXPECT_EQ(wrapper::Describe(*check.failure), "cannot check " + c.what);
        EXPECT_EQ(fp.stdErr->bytes, "");
        // The last read.
        const auto lastRead = std::find_if(fp.calls.rbegin(), fp.calls.rend(), [](const std::string& call) {
            return call.rfind("GetStdHandle", 0) != 0 && call.rfind("WriteFile", 0) != 0;
        });
        ASSERT_NE(lastRead, fp.calls.rend());
        EXPECT_EQ(*lastRead, c.lastCall) << c.what;
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{}) << c.what;
        if (c.failure.name.rfind("Reg", 0) == 0) {
            EXPECT_EQ(fp.machine.accessRequests.size(), 1u) << c.what;
        }
    }
}

TEST(State, StartStopPauseAndContinueArePending) {
    for (win::DWORD state = 0; state <= 8; ++state) {
        const bool pending = state == win::SERVICE_START_PENDING || state == win::SERVICE_STOP_PENDING ||
                             state == win::SERVICE_PAUSE_PENDING || state == win::SERVICE_CONTINUE_PENDING;
        EXPECT_EQ(wrapper::IsPending(state), pending) << state;
    }
}

// After the settle wait a service still pending is no repaired one, and its state is said; as read, a
// starting service counts as running.
TEST(State, SettledJudgingTakesEveryPendingStateAsAFailingFact) {
    const std::pair<win::DWORD, std::string> cases[] = {
        {win::SERVICE_START_PENDING, "Not repaired: SharedAccess is start pending"},
        {win::SERVICE_STOP_PENDING, "Not repaired: SharedAccess is stop pending"},
        {win::SERVICE_PAUSE_PENDING, "Not repaired: SharedAccess is pause pending"},
        {win::SERVICE_CONTINUE_PENDING, "Not repaired: SharedAccess is continue pending"},
        {win::SERVICE_RUNNING, "Repaired"},
    };
    for (const auto& [state, line] : cases) {
        EXPECT_EQ(wrapper::Judge(Facts(kOne, true, win::SERVICE_AUTO_START, state), wrapper::Judging::Settled).line,
                  line);
    }
    EXPECT_EQ(
        wrapper::Judge(Facts(kOne, true, win::SERVICE_AUTO_START, win::SERVICE_START_PENDING), wrapper::Judging::AsRead)
            .line,
        "Repaired");
}

TEST(State, AnAllAccessRefusalIsTheLastFact) {
    wrapper::Facts facts =
        Facts({wrapper::ValueFact::Kind::Missing, 0}, true, win::SERVICE_DEMAND_START, win::SERVICE_STOPPED);
    facts.service.allAccessDenied = true;
    EXPECT_EQ(
        wrapper::Judge(facts, wrapper::Judging::Settled).line,
        "Not repaired: EnableRebootPersistConnection is missing; SharedAccess start type is manual; SharedAccess is "
        "stopped; SharedAccess cannot be opened with all access (Windows error 5)");
    // A machine otherwise repaired is not, when the tool could not restart its service.
    facts = Facts(kOne, true, win::SERVICE_AUTO_START, win::SERVICE_RUNNING);
    facts.service.allAccessDenied = true;
    EXPECT_EQ(wrapper::Judge(facts, wrapper::Judging::Settled).status, 1);
}

TEST(State, TheToolIsGivenOnlyAServiceItCanRepair) {
    struct Case {
        bool installed;
        win::DWORD startType;
        win::DWORD state;
        bool allAccessDenied;
        bool canRepair;
    };
    const Case cases[] = {
        {true, win::SERVICE_DEMAND_START, win::SERVICE_STOPPED, false, true},
        {true, win::SERVICE_AUTO_START, win::SERVICE_RUNNING, false, true},
        {false, 0, 0, false, true},  // the tool reports it
        {true, win::SERVICE_DISABLED, win::SERVICE_STOPPED, false, false},
        {true, win::SERVICE_AUTO_START, win::SERVICE_PAUSED, false, false},
        {true, win::SERVICE_AUTO_START, win::SERVICE_START_PENDING, false, false},
        {true, win::SERVICE_AUTO_START, win::SERVICE_STOP_PENDING, false, false},
        {true, win::SERVICE_AUTO_START, win::SERVICE_PAUSE_PENDING, false, false},
        {true, win::SERVICE_AUTO_START, win::SERVICE_CONTINUE_PENDING, false, false},
        {true, win::SERVICE_DEMAND_START, win::SERVICE_STOPPED, true, false},
    };
    for (const Case& c : cases) {
        wrapper::ServiceFact service{c.installed, c.startType, c.state, c.allAccessDenied};
        EXPECT_EQ(wrapper::ToolCanRepair(service), c.canRepair) << c.installed << c.startType << c.state;
    }
}

TEST(State, TheAllAccessOpenIsClosedAndTellsTheRefusal) {
    for (const bool refused : {false, true}) {
        FakeProcessApi fp;
        machine::SetUnrepaired(fp);
        if (refused) fp.machine.services[machine::kService].granted = ~win::DWORD{0x00040000};  // no WRITE_DAC
        EXPECT_EQ(wrapper::AllAccessOpenError(), refused ? win::ERROR_ACCESS_DENIED : 0u);
        EXPECT_EQ(fp.machine.accessRequests.back(), (fake::AccessRequest{"OpenServiceW", win::SERVICE_ALL_ACCESS}));
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
    }
}

}  // namespace
