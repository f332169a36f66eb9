#include "wrapper/check/State.h"

#include "wrapper/win/Api.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

namespace {

using namespace win;

std::string StartTypeText(std::uint32_t startType) {
    constexpr std::string_view kWords[] = {"boot", "system", "automatic", "manual", "disabled"};
    return startType < std::size(kWords) ? std::string(kWords[startType]) : std::to_string(startType);
}

std::string StateText(std::uint32_t state) {
    constexpr std::string_view kWords[] = {{},        "stopped",          "start pending", "stop pending",
                                           "running", "continue pending", "pause pending", "paused"};
    if (state > 0 && state < std::size(kWords)) return "is " + std::string(kWords[state]);
    return "state is " + std::to_string(state);
}

MaybeFailure ReadValue(ValueFact& fact) {
    constexpr const char* kWhat = "EnableRebootPersistConnection";  // as the check line names it
    HKEY opened = nullptr;
    const auto openStatus = static_cast<DWORD>(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, kToolKey.data(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened));
    if (openStatus == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (openStatus != ERROR_SUCCESS) return Failure{kWhat, "RegOpenKeyExW", openStatus};
    const unique_hkey key(opened);
    DWORD type = 0;
    std::uint32_t data = 0;
    DWORD size = sizeof data;
    const auto status = static_cast<DWORD>(
        RegQueryValueExW(key.get(), kToolValue.data(), nullptr, &type, reinterpret_cast<std::uint8_t*>(&data), &size));
    if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
    // More data than a DWORD's four bytes: whatever it is, no DWORD.
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) return Failure{kWhat, "RegQueryValueExW", status};
    const bool dword = status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof data;
    fact = dword ? ValueFact{ValueFact::Kind::Dword, data} : ValueFact{ValueFact::Kind::NotDword, 0};
    return std::nullopt;
}

MaybeFailure ReadService(ServiceFact& fact) {
    const unique_schandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return Failure{"SharedAccess", "OpenSCManagerW", GetLastError()};
    const unique_schandle service(
        OpenServiceW(manager.get(), kServiceName.data(), SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS));
    if (!service && GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) return std::nullopt;
    if (!service) return Failure{"SharedAccess", "OpenServiceW", GetLastError()};
    fact.installed = true;
    // QueryServiceConfigW's page: the configuration is at most 8 KB, so one call with that much is enough.
    alignas(QUERY_SERVICE_CONFIGW) std::uint8_t config[8192];
    DWORD needed = 0;
    if (!QueryServiceConfigW(service.get(), reinterpret_cast<QUERY_SERVICE_CONFIGW*>(config), sizeof config, &needed)) {
        return Failure{"SharedAccess start type", "QueryServiceConfigW", GetLastError()};
    }
    fact.startType = reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(config)->dwStartType;
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service.get(), &status)) {
        return Failure{"SharedAccess state", "QueryServiceStatus", GetLastError()};
    }
    fact.state = status.dwCurrentState;
    return std::nullopt;
}

}  // namespace

Check Judge(const Facts& facts, Judging judging) {
    std::string failed;  // each fact that fails, after "; "
    if (facts.value.kind == ValueFact::Kind::Missing) failed += "; EnableRebootPersistConnection is missing";
    if (facts.value.kind == ValueFact::Kind::NotDword) failed += "; EnableRebootPersistConnection is not a REG_DWORD";
    if (facts.value.kind == ValueFact::Kind::Dword && facts.value.data != 1) {
        failed += "; EnableRebootPersistConnection is " + std::to_string(facts.value.data);
    }
    const ServiceFact& service = facts.service;
    const bool starting = judging == Judging::AsRead && service.state == SERVICE_START_PENDING;
    if (!service.installed) {
        failed += "; SharedAccess is not installed";
    } else {
        if (service.startType != SERVICE_AUTO_START)
            failed += "; SharedAccess start type is " + StartTypeText(service.startType);
        if (service.state != SERVICE_RUNNING && !starting) failed += "; SharedAccess " + StateText(service.state);
        if (service.allAccessDenied) failed += "; SharedAccess cannot be opened with all access (Windows error 5)";
    }
    if (failed.empty()) return {kSucceeded, "Repaired", facts, std::nullopt};
    return {kFailed, "Not repaired: " + failed.substr(2), facts, std::nullopt};
}

bool IsPending(std::uint32_t state) {
    return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING || state == SERVICE_PAUSE_PENDING ||
           state == SERVICE_CONTINUE_PENDING;
}

bool ToolCanRepair(const ServiceFact& service) {
    return !service.installed || (service.startType != SERVICE_DISABLED && service.state != SERVICE_PAUSED &&
                                  !IsPending(service.state) && !service.allAccessDenied);
}

std::uint32_t AllAccessOpenError() {
    const unique_schandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return GetLastError();
    const unique_schandle service(OpenServiceW(manager.get(), kServiceName.data(), SERVICE_ALL_ACCESS));
    return service ? 0 : GetLastError();
}

Check CheckState(Judging judging) {
    Facts facts;
    MaybeFailure failed = ReadValue(facts.value);
    if (!failed) failed = ReadService(facts.service);
    if (!failed) return Judge(facts, judging);
    Failure said{"cannot check ", failed->call, failed->error};
    said.what += failed->what;
    return {kNoReport, "Cannot check: " + std::string(Describe(*failed)), {}, said};
}

}  // namespace wrapper
