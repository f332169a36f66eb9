#include "FakeWindows.h"

#include "FailingAllocator.h"
#include "Utf8.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace fake {

namespace {

FakeWindows* current = nullptr;

constexpr std::uintptr_t kStdOutHandle = 0x10;
constexpr std::uintptr_t kStdErrHandle = 0x20;
constexpr std::uintptr_t kModuleOffset = 0x1000;
constexpr std::uintptr_t kForeignModule = 0x7FF800000000;

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string Escape(std::string_view bytes) {
    std::string out;
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string KeyName(win::HKEY key) {
    const auto value = reinterpret_cast<std::uintptr_t>(key);
    if (key == win::HKEY_LOCAL_MACHINE) return "HKLM";
    return "hkey@" + std::to_string(value);
}

std::string ScName(win::SC_HANDLE handle) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    const auto found = fw.openScHandles.find(value);
    if (found == fw.openScHandles.end()) return "sc@" + std::to_string(value) + "?";
    return (found->second.manager ? "scm@" : "svc@") + std::to_string(value);
}

std::string HandleName(win::HANDLE handle) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value == kStdOutHandle) return "stdout";
    if (value == kStdErrHandle) return "stderr";
    if (handle == nullptr) return "null";
    if (handle == win::INVALID_HANDLE_VALUE) return "INVALID_HANDLE_VALUE";
    return "handle@" + std::to_string(value);
}

Device* DeviceFor(win::HANDLE handle) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value == kStdOutHandle && fw.stdOut) return &*fw.stdOut;
    if (value == kStdErrHandle && fw.stdErr) return &*fw.stdErr;
    return nullptr;
}

// A small stand-in for the code pages the tests use: ASCII everywhere, Cyrillic in 1251 and 866,
// Latin-1 in 1252, UTF-8 in 65001, '?' for the rest.
std::string Encode(win::UINT codePage, std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (codePage == 65001) {
            char32_t c = unit;
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
                c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[++i] - 0xDC00);
            }
            AppendUtf8(out, c);
        } else if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (codePage == 1251 && unit >= 0x410 && unit <= 0x44F) {
            out += static_cast<char>(0xC0 + (unit - 0x410));
        } else if (codePage == 866 && unit >= 0x410 && unit <= 0x43F) {
            out += static_cast<char>(0x80 + (unit - 0x410));
        } else if (codePage == 866 && unit >= 0x440 && unit <= 0x44F) {
            out += static_cast<char>(0xE0 + (unit - 0x440));
        } else if (codePage == 1252 && unit >= 0xA0 && unit <= 0xFF) {
            out += static_cast<char>(unit);
        } else {
            out += '?';
        }
    }
    return out;
}

// Length-prefixed records for the child's report to the parent.
void Put(std::string& out, std::string_view text) {
    const std::uint64_t size = text.size();
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out.append(text);
}

std::string Get(std::string_view& in) {
    std::uint64_t size = 0;
    if (in.size() < sizeof size) throw std::runtime_error("truncated report from the child");
    std::memcpy(&size, in.data(), sizeof size);
    in.remove_prefix(sizeof size);
    if (in.size() < size) throw std::runtime_error("truncated report from the child");
    std::string text(in.substr(0, size));
    in.remove_prefix(size);
    return text;
}

std::string Serialize(const Outcome& o) {
    std::string out;
    Put(out, std::to_string(o.exitCode));
    Put(out, std::to_string(o.calls.size()));
    for (const auto& call : o.calls) Put(out, call);
    Put(out, o.stdOut);
    Put(out, o.stdErr);
    Put(out, std::to_string(o.registry.size()));
    for (const auto& [path, key] : o.registry) {
        Put(out, path);
        Put(out, std::to_string(key.size()));
        for (const auto& [name, value] : key) {
            Put(out, name);
            Put(out, std::to_string(value.type));
            Put(out, value.data);
        }
    }
    Put(out, std::to_string(o.services.size()));
    for (const auto& [name, state] : o.services) {
        Put(out, name);
        Put(out, std::to_string(state.first));
        Put(out, std::to_string(state.second));
    }
    Put(out, std::to_string(o.leaks.size()));
    for (const auto& leak : o.leaks) Put(out, leak);
    return out;
}

Outcome Deserialize(std::string_view in) {
    Outcome o;
    o.exitCode = std::stoi(Get(in));
    for (auto n = std::stoul(Get(in)); n > 0; --n) o.calls.push_back(Get(in));
    o.stdOut = Get(in);
    o.stdErr = Get(in);
    for (auto keys = std::stoul(Get(in)); keys > 0; --keys) {
        auto& key = o.registry[Get(in)];
        for (auto n = std::stoul(Get(in)); n > 0; --n) {
            const std::string name = Get(in);
            const auto type = static_cast<win::DWORD>(std::stoul(Get(in)));
            key[name] = RegistryValue{type, Get(in)};
        }
    }
    for (auto n = std::stoul(Get(in)); n > 0; --n) {
        const std::string name = Get(in);
        const auto state = static_cast<win::DWORD>(std::stoul(Get(in)));
        const auto startType = static_cast<win::DWORD>(std::stoul(Get(in)));
        o.services[name] = {state, startType};
    }
    for (auto n = std::stoul(Get(in)); n > 0; --n) o.leaks.push_back(Get(in));
    return o;
}

Outcome Snapshot(const FakeWindows& fw, int exitCode) {
    Outcome o;
    o.exitCode = exitCode;
    o.calls = fw.calls;
    if (fw.stdOut) o.stdOut = fw.stdOut->bytes;
    if (fw.stdErr) o.stdErr = fw.stdErr->bytes;
    o.registry = fw.registry;
    for (const auto& [name, service] : fw.services) o.services[Narrow(name)] = {service.state, service.startType};
    o.leaks = fw.Leaks();
    return o;
}

void WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string Narrow(std::u16string_view text) {
    std::string out;
    for (char16_t unit : text) AppendUtf8(out, unit);
    return out;
}

std::u16string Utf16(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

std::string Quote(const win::WCHAR* text) {
    if (text == nullptr) return "null";
    return "\"" + Escape(Narrow(text)) + "\"";
}

std::string Hex(std::uint64_t number) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(number));
    return text;
}

FakeWindows::FakeWindows() {
    if (current != nullptr) throw std::logic_error("one FakeWindows at a time");
    current = this;
}

FakeWindows::~FakeWindows() {
    current = nullptr;
}

FakeWindows& FakeWindows::Current() {
    if (current == nullptr) {
        std::fputs("a Windows call was made with no FakeWindows in place\n", stderr);
        std::abort();
    }
    return *current;
}

void FakeWindows::Log(std::string call) {
    const std::string name = call.substr(0, call.find('('));
    ++callCounts[name];
    calls.push_back(std::move(call));
    if (onCall) {
        const AllocationScopeSuspended asTheTool;
        onCall(name);
    }
}

std::optional<win::DWORD> FakeWindows::Fails(const std::string& name) {
    const int occurrence = callCounts[name];
    for (const auto& failure : failures) {
        if (failure.name == name && (failure.occurrence == 0 || failure.occurrence == occurrence)) {
            return failure.error;
        }
    }
    return std::nullopt;
}

std::vector<std::string> FakeWindows::Leaks() const {
    std::vector<std::string> leaks;
    for (const auto& [handle, key] : openKeys) leaks.push_back("key " + key.path);
    for (const auto& [handle, sc] : openScHandles) {
        leaks.push_back(sc.manager ? "manager handle" : "service handle " + Narrow(sc.service));
    }
    for (std::size_t i = 0; i < localBuffers.size(); ++i) leaks.push_back("local buffer");
    for (const auto& violation : violations) leaks.push_back("violation: " + violation);
    return leaks;
}

std::vector<std::string> FakeWindows::CallsExcept(const std::set<std::string>& ignored) const {
    std::vector<std::string> kept;
    for (const auto& call : calls) {
        if (ignored.count(call.substr(0, call.find('('))) == 0) kept.push_back(call);
    }
    return kept;
}

Outcome FakeWindows::RunInChild(const std::function<void()>& body) {
    std::fflush(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(fds[0]);
        const int out = fds[1];
        onExit = [this, out](win::UINT code) {
            FailAllocations(false);
            WriteAll(out, Serialize(Snapshot(*this, static_cast<int>(code))));
            ::_exit(0);
        };
        body();
        WriteAll(out, Serialize(Snapshot(*this, -1)));
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char chunk[65536];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) report.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty()) {
        throw std::runtime_error("the run's child process died (status " + std::to_string(status) + ")");
    }
    return Deserialize(report);
}

}  // namespace fake

// The seam, answered from the fake's state.
namespace win {

using fake::FakeWindows;
using fake::Hex;
using fake::Quote;

DWORD GetLastError() {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("GetLastError()");
    return fw.lastError;
}

void Sleep(DWORD dwMilliseconds) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("Sleep(" + std::to_string(dwMilliseconds) + ")");
    fw.sleeps.push_back({fw.now, dwMilliseconds});
    fw.now += dwMilliseconds;
}

ULONGLONG GetTickCount64() {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("GetTickCount64()");
    return fw.now;
}

LSTATUS RegCreateKeyExW(HKEY hKey, const WCHAR* lpSubKey, DWORD Reserved, WCHAR* lpClass, DWORD dwOptions,
                        DWORD samDesired, void* lpSecurityAttributes, HKEY* phkResult, DWORD* lpdwDisposition) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("RegCreateKeyExW(" + fake::KeyName(hKey) + ", " + Quote(lpSubKey) + ", " + std::to_string(Reserved) + ", " +
           Quote(lpClass) + ", " + std::to_string(dwOptions) + ", " + Hex(samDesired) + ", " +
           (lpSecurityAttributes ? "sa" : "null") + ")");
    if (auto error = fw.Fails("RegCreateKeyExW")) return static_cast<LSTATUS>(*error);
    std::string parent;
    if (hKey != HKEY_LOCAL_MACHINE) {
        const auto found = fw.openKeys.find(reinterpret_cast<std::uintptr_t>(hKey));
        if (found == fw.openKeys.end()) return ERROR_INVALID_HANDLE;
        parent = found->second.path;
    }
    std::string path = fake::Lower(fake::Narrow(lpSubKey));
    while (!path.empty() && path.back() == '\\') path.pop_back();
    if (!parent.empty()) path = parent + "\\" + path;
    if (fw.refusedKeys.count(path) != 0) return ERROR_ACCESS_DENIED;
    const bool existed = fw.registry.count(path) != 0;
    for (std::size_t slash = path.find('\\'); slash != std::string::npos; slash = path.find('\\', slash + 1)) {
        fw.registry[path.substr(0, slash)];
    }
    fw.registry[path];
    const std::uintptr_t handle = fw.nextHandle++;
    fw.openKeys[handle] = {path};
    *phkResult = reinterpret_cast<HKEY>(handle);
    if (lpdwDisposition != nullptr) *lpdwDisposition = existed ? 2 : 1;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY hKey, const WCHAR* lpValueName, DWORD Reserved, DWORD dwType, const std::uint8_t* lpData,
                       DWORD cbData) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    std::string bytes;
    for (DWORD i = 0; i < cbData; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", lpData[i]);
        bytes += hex;
    }
    fw.Log("RegSetValueExW(" + fake::KeyName(hKey) + ", " + Quote(lpValueName) + ", " + std::to_string(Reserved) +
           ", " + std::to_string(dwType) + ", [" + bytes + "], " + std::to_string(cbData) + ")");
    if (auto error = fw.Fails("RegSetValueExW")) return static_cast<LSTATUS>(*error);
    const auto found = fw.openKeys.find(reinterpret_cast<std::uintptr_t>(hKey));
    if (found == fw.openKeys.end()) return ERROR_INVALID_HANDLE;
    fw.registry[found->second.path][fake::Narrow(lpValueName)] =
        fake::RegistryValue{dwType, std::string(reinterpret_cast<const char*>(lpData), cbData)};
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY hKey) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("RegCloseKey(" + fake::KeyName(hKey) + ")");
    const auto found = fw.openKeys.find(reinterpret_cast<std::uintptr_t>(hKey));
    if (found == fw.openKeys.end()) {
        fw.violations.push_back("RegCloseKey of a key that is not open");
        return ERROR_INVALID_HANDLE;
    }
    fw.openKeys.erase(found);
    // A failed close still gives the handle back: Windows has no way to retry it.
    if (auto error = fw.Fails("RegCloseKey")) return static_cast<LSTATUS>(*error);
    return ERROR_SUCCESS;
}

SC_HANDLE OpenSCManagerW(const WCHAR* lpMachineName, const WCHAR* lpDatabaseName, DWORD dwDesiredAccess) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("OpenSCManagerW(" + Quote(lpMachineName) + ", " + Quote(lpDatabaseName) + ", " + Hex(dwDesiredAccess) + ")");
    if (auto error = fw.Fails("OpenSCManagerW")) {
        fw.lastError = *error;
        return nullptr;
    }
    if (!fw.managerReachable) {
        fw.lastError = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    const std::uintptr_t handle = fw.nextHandle++;
    fw.openScHandles[handle] = {true, {}, 0};
    return reinterpret_cast<SC_HANDLE>(handle);
}

SC_HANDLE OpenServiceW(SC_HANDLE hSCManager, const WCHAR* lpServiceName, DWORD dwDesiredAccess) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("OpenServiceW(" + fake::ScName(hSCManager) + ", " + Quote(lpServiceName) + ", " + Hex(dwDesiredAccess) +
           ")");
    if (auto error = fw.Fails("OpenServiceW")) {
        fw.lastError = *error;
        return nullptr;
    }
    const auto manager = fw.openScHandles.find(reinterpret_cast<std::uintptr_t>(hSCManager));
    if (manager == fw.openScHandles.end() || !manager->second.manager || lpServiceName == nullptr) {
        fw.lastError = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    const auto service = fw.services.find(lpServiceName);
    if (service == fw.services.end()) {
        fw.lastError = ERROR_SERVICE_DOES_NOT_EXIST;
        return nullptr;
    }
    if (service->second.refuseOpen) {
        fw.lastError = *service->second.refuseOpen;
        return nullptr;
    }
    const std::uintptr_t handle = fw.nextHandle++;
    fw.openScHandles[handle] = {false, lpServiceName, reinterpret_cast<std::uintptr_t>(hSCManager)};
    return reinterpret_cast<SC_HANDLE>(handle);
}

namespace {

fake::Service* ServiceFor(SC_HANDLE handle) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    const auto found = fw.openScHandles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == fw.openScHandles.end() || found->second.manager) return nullptr;
    return &fw.services.at(found->second.service);
}

void WriteStatus(SERVICE_STATUS* status, const fake::StatusStep& step) {
    *status = SERVICE_STATUS{0x10, step.state, 1, 0, 0, step.checkPoint, step.waitHint};
}

BOOL Fail(DWORD error) {
    FakeWindows::Current().lastError = error;
    return 0;
}

DWORD FailCount(DWORD error) {
    FakeWindows::Current().lastError = error;
    return 0;
}

}  // namespace

BOOL StartServiceW(SC_HANDLE hService, DWORD dwNumServiceArgs, const WCHAR** lpServiceArgVectors) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    std::string vector = lpServiceArgVectors == nullptr ? "null" : "[" + Quote(lpServiceArgVectors[0]) + "]";
    fw.Log("StartServiceW(" + fake::ScName(hService) + ", " + std::to_string(dwNumServiceArgs) + ", " + vector + ")");
    if (auto error = fw.Fails("StartServiceW")) return Fail(*error);
    fake::Service* service = ServiceFor(hService);
    if (service == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (service->refuseStart) return Fail(*service->refuseStart);
    if (service->state != SERVICE_STOPPED) return Fail(ERROR_SERVICE_ALREADY_RUNNING);
    ++service->starts;
    service->state = SERVICE_START_PENDING;
    service->active = service->afterStart;
    return 1;
}

BOOL ControlService(SC_HANDLE hService, DWORD dwControl, SERVICE_STATUS* lpServiceStatus) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("ControlService(" + fake::ScName(hService) + ", " + std::to_string(dwControl) + ")");
    if (auto error = fw.Fails("ControlService")) return Fail(*error);
    fake::Service* service = ServiceFor(hService);
    if (service == nullptr || lpServiceStatus == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (service->refuseStop) return Fail(*service->refuseStop);
    if (service->state == SERVICE_STOPPED) return Fail(ERROR_SERVICE_NOT_ACTIVE);
    ++service->stops;
    WriteStatus(lpServiceStatus, service->controlReply);
    service->state = service->controlReply.state;
    service->active = service->afterStop;
    return 1;
}

BOOL QueryServiceStatus(SC_HANDLE hService, SERVICE_STATUS* lpServiceStatus) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("QueryServiceStatus(" + fake::ScName(hService) + ")");
    fw.now += fw.queryCostMs;
    if (auto error = fw.Fails("QueryServiceStatus")) return Fail(*error);
    fake::Service* service = ServiceFor(hService);
    if (service == nullptr || lpServiceStatus == nullptr) return Fail(ERROR_INVALID_HANDLE);
    auto& script = service->active;
    if (script.empty()) {
        WriteStatus(lpServiceStatus, fake::StatusStep{service->state, 0, 0, {}});
        return 1;
    }
    const fake::StatusStep step = script.front();
    if (script.size() > 1) script.pop_front();
    if (step.failRead) return Fail(*step.failRead);
    WriteStatus(lpServiceStatus, step);
    service->state = step.state;
    return 1;
}

BOOL ChangeServiceConfigW(SC_HANDLE hService, DWORD dwServiceType, DWORD dwStartType, DWORD dwErrorControl,
                          const WCHAR* lpBinaryPathName, const WCHAR* lpLoadOrderGroup, DWORD* lpdwTagId,
                          const WCHAR* lpDependencies, const WCHAR* lpServiceStartName, const WCHAR* lpPassword,
                          const WCHAR* lpDisplayName) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("ChangeServiceConfigW(" + fake::ScName(hService) + ", " + Hex(dwServiceType) + ", " +
           std::to_string(dwStartType) + ", " + Hex(dwErrorControl) + ", " + Quote(lpBinaryPathName) + ", " +
           Quote(lpLoadOrderGroup) + ", " + (lpdwTagId ? "tag" : "null") + ", " + Quote(lpDependencies) + ", " +
           Quote(lpServiceStartName) + ", " + Quote(lpPassword) + ", " + Quote(lpDisplayName) + ")");
    if (auto error = fw.Fails("ChangeServiceConfigW")) return Fail(*error);
    fake::Service* service = ServiceFor(hService);
    if (service == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (dwStartType != SERVICE_NO_CHANGE) service->startType = dwStartType;
    return 1;
}

BOOL CloseServiceHandle(SC_HANDLE hSCObject) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("CloseServiceHandle(" + fake::ScName(hSCObject) + ")");
    const auto value = reinterpret_cast<std::uintptr_t>(hSCObject);
    const auto found = fw.openScHandles.find(value);
    if (found == fw.openScHandles.end()) {
        fw.violations.push_back("CloseServiceHandle of a handle that is not open");
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (found->second.manager) {
        for (const auto& [handle, other] : fw.openScHandles) {
            if (!other.manager && other.managerHandle == value) {
                fw.violations.push_back("manager handle closed before its service handle");
            }
        }
    }
    fw.openScHandles.erase(found);
    if (auto error = fw.Fails("CloseServiceHandle")) return Fail(*error);
    return 1;
}

HANDLE GetStdHandle(DWORD nStdHandle) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    const bool output = nStdHandle == STD_OUTPUT_HANDLE;
    fw.Log(std::string("GetStdHandle(") + (output ? "STD_OUTPUT_HANDLE" : "STD_ERROR_HANDLE") + ")");
    if (auto error = fw.Fails("GetStdHandle")) {
        fw.lastError = *error;
        return INVALID_HANDLE_VALUE;
    }
    const auto& device = output ? fw.stdOut : fw.stdErr;
    if (!device) return nullptr;
    return reinterpret_cast<HANDLE>(output ? fake::kStdOutHandle : fake::kStdErrHandle);
}

DWORD GetFileType(HANDLE hFile) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("GetFileType(" + fake::HandleName(hFile) + ")");
    if (auto error = fw.Fails("GetFileType")) {
        fw.lastError = *error;
        return FILE_TYPE_UNKNOWN;
    }
    const fake::Device* device = fake::DeviceFor(hFile);
    if (device == nullptr) {
        fw.lastError = ERROR_INVALID_HANDLE;
        return FILE_TYPE_UNKNOWN;
    }
    fw.lastError = 0;
    return device->type;
}

UINT GetConsoleOutputCP() {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("GetConsoleOutputCP()");
    if (auto error = fw.Fails("GetConsoleOutputCP")) {
        fw.lastError = *error;
        return 0;
    }
    return fw.consoleOutputCP;
}

UINT GetACP() {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("GetACP()");
    return fw.ansiCP;
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, const WCHAR* lpWideCharStr, int cchWideChar, char* lpMultiByteStr,
                        int cbMultiByte, const char* lpDefaultChar, BOOL* lpUsedDefaultChar) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    const std::u16string_view text(lpWideCharStr, static_cast<std::size_t>(cchWideChar));
    fw.Log("WideCharToMultiByte(" + std::to_string(CodePage) + ", " + std::to_string(dwFlags) + ", \"" +
           fake::Escape(fake::Narrow(text)) + "\", " + std::to_string(cchWideChar) + ", " +
           (lpDefaultChar ? "default" : "null") + ", " + (lpUsedDefaultChar ? "used" : "null") + ")");
    if (auto error = fw.Fails("WideCharToMultiByte")) {
        fw.lastError = *error;
        return 0;
    }
    const win::UINT codePage = CodePage == CP_OEMCP ? fw.oemCP : CodePage == CP_ACP ? fw.ansiCP : CodePage;
    const std::string bytes = fake::Encode(codePage, text);
    if (cbMultiByte == 0) return static_cast<int>(bytes.size());
    if (bytes.size() > static_cast<std::size_t>(cbMultiByte)) {
        fw.lastError = ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    std::memcpy(lpMultiByteStr, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

BOOL WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten,
               void* lpOverlapped) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    const std::string_view bytes(static_cast<const char*>(lpBuffer), nNumberOfBytesToWrite);
    fw.Log("WriteFile(" + fake::HandleName(hFile) + ", \"" + fake::Escape(bytes) + "\", " +
           std::to_string(nNumberOfBytesToWrite) + ", " + (lpOverlapped ? "overlapped" : "null") + ")");
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
    if (auto error = fw.Fails("WriteFile")) return Fail(*error);
    fake::Device* device = fake::DeviceFor(hFile);
    if (device == nullptr) return Fail(ERROR_INVALID_HANDLE);
    const std::size_t index = device->writeSizes.size();
    // A writer that never gives up on a device that takes nothing would otherwise fill the memory.
    if (index > 100000) throw std::runtime_error("WriteFile called without end");
    device->writeSizes.push_back(bytes.size());
    const bool failing = device->failOnlyThatWrite ? index == device->failFromWrite : index >= device->failFromWrite;
    if (device->failWrites && failing) return Fail(*device->failWrites);
    const std::size_t taken = device->takesAtMost ? std::min(bytes.size(), *device->takesAtMost) : bytes.size();
    device->bytes.append(bytes.substr(0, taken));
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = static_cast<DWORD>(taken);
    return 1;
}

DWORD FormatMessageW(DWORD dwFlags, const void* lpSource, DWORD dwMessageId, DWORD dwLanguageId, WCHAR* lpBuffer,
                     DWORD nSize, void* Arguments) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("FormatMessageW(" + Hex(dwFlags) + ", " + (lpSource ? "source" : "null") + ", " +
           std::to_string(dwMessageId) + ", " + std::to_string(dwLanguageId) + ", buffer, " + std::to_string(nSize) +
           ", " + (Arguments ? "arguments" : "null") + ")");
    if (auto error = fw.Fails("FormatMessageW")) return FailCount(*error);
    const auto found = fw.messages.find(dwMessageId);
    if (found == fw.messages.end()) return FailCount(317);  // ERROR_MR_MID_NOT_FOUND
    if ((dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) == 0) return FailCount(87);
    auto* text = new WCHAR[found->second.size() + 1];
    std::memcpy(text, found->second.c_str(), (found->second.size() + 1) * sizeof(WCHAR));
    fw.localBuffers.insert(text);
    *reinterpret_cast<WCHAR**>(lpBuffer) = text;
    return static_cast<DWORD>(found->second.size());
}

HLOCAL LocalFree(HLOCAL hMem) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log(std::string("LocalFree(") + (hMem ? "buffer" : "null") + ")");
    if (hMem == nullptr) return nullptr;
    if (fw.localBuffers.erase(hMem) == 0) {
        fw.lastError = ERROR_INVALID_HANDLE;
        return hMem;
    }
    delete[] static_cast<WCHAR*>(hMem);
    return nullptr;
}

BOOL GetModuleHandleExW(DWORD dwFlags, const WCHAR* lpModuleName, HMODULE* phModule) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("GetModuleHandleExW(" + Hex(dwFlags) + ", address)");
    *phModule = nullptr;
    if (auto error = fw.Fails("GetModuleHandleExW")) return Fail(*error);
    // Every address lies kModuleOffset bytes into its module, so reports show a known offset.
    const auto address = reinterpret_cast<std::uintptr_t>(lpModuleName);
    std::uintptr_t base = address - fake::kModuleOffset;
    if (fw.imageBase != 0) base = fw.foreignCode.count(lpModuleName) != 0 ? fake::kForeignModule : fw.imageBase;
    *phModule = reinterpret_cast<HMODULE>(base);
    return 1;
}

DWORD GetModuleFileNameW(HMODULE hModule, WCHAR* lpFilename, DWORD nSize) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log(std::string("GetModuleFileNameW(") + (hModule ? "module" : "null") + ", " + std::to_string(nSize) + ")");
    if (auto error = fw.Fails("GetModuleFileNameW")) return FailCount(*error);
    const std::u16string& path = fw.modulePath;
    if (nSize == 0) return FailCount(ERROR_INSUFFICIENT_BUFFER);
    const std::size_t length = path.size() < nSize ? path.size() : nSize - 1;
    std::memcpy(lpFilename, path.data(), length * sizeof(WCHAR));
    lpFilename[length] = u'\0';
    if (length < path.size()) {
        fw.lastError = ERROR_INSUFFICIENT_BUFFER;
        return nSize;
    }
    return static_cast<DWORD>(length);
}

UINT SetErrorMode(UINT uMode) {
    const fake::AllocationScope scope;
    FakeWindows::Current().Log("SetErrorMode(" + Hex(uMode) + ")");
    return 0;
}

BOOL SetThreadStackGuarantee(DWORD* StackSizeInBytes) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("SetThreadStackGuarantee(" + std::to_string(*StackSizeInBytes) + ")");
    if (auto error = fw.Fails("SetThreadStackGuarantee")) return Fail(*error);
    *StackSizeInBytes = 0;
    return 1;
}

DWORD GetCurrentThreadId() {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("GetCurrentThreadId()");
    return fw.threadId;
}

// The pseudo handle of the process itself, as Windows gives it.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

HANDLE GetCurrentProcess() {
    const fake::AllocationScope scope;
    FakeWindows::Current().Log("GetCurrentProcess()");
    return kCurrentProcess;
}

BOOL ReadProcessMemory(HANDLE hProcess, const void* lpBaseAddress, void* lpBuffer, std::size_t nSize,
                       std::size_t* lpNumberOfBytesRead) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("ReadProcessMemory(" + std::string(hProcess == kCurrentProcess ? "own" : "other") + ", " +
           Hex(reinterpret_cast<std::uintptr_t>(lpBaseAddress)) + ", " + std::to_string(nSize) + ")");
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
    if (auto error = fw.Fails("ReadProcessMemory")) return Fail(*error);
    const auto from = reinterpret_cast<std::uintptr_t>(lpBaseAddress);
    auto* bytes = static_cast<unsigned char*>(lpBuffer);
    std::size_t readable = nSize;
    if (fw.unreadableFrom && *fw.unreadableFrom < from + nSize) {
        readable = *fw.unreadableFrom > from ? *fw.unreadableFrom - from : 0;
    }
    for (std::size_t i = 0; i < readable; ++i) {
        bytes[i] = 0xCC;
        for (const auto& [start, block] : fw.codeBytes) {
            if (from + i >= start && from + i < start + block.size()) {
                bytes[i] = static_cast<unsigned char>(block[from + i - start]);
            }
        }
    }
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = readable;
    return readable == nSize ? 1 : Fail(299);
}

void* AddVectoredExceptionHandler(DWORD First, PVECTORED_EXCEPTION_HANDLER Handler) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("AddVectoredExceptionHandler(" + std::to_string(First) + ", " + (Handler ? "handler" : "null") + ")");
    if (fw.Fails("AddVectoredExceptionHandler")) return nullptr;
    fw.vectoredHandler = Handler;
    return reinterpret_cast<void*>(&fw.vectoredHandler);
}

void SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER lpTopLevelExceptionFilter) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log(std::string("SetUnhandledExceptionFilter(") + (lpTopLevelExceptionFilter ? "filter" : "null") + ")");
    fw.unhandledExceptionFilter = lpTopLevelExceptionFilter;
}

void ExitProcess(UINT uExitCode) {
    const fake::AllocationScope scope;
    auto& fw = FakeWindows::Current();
    fw.Log("ExitProcess(" + std::to_string(uExitCode) + ")");
    if (fw.onExit) fw.onExit(uExitCode);
    std::fputs("ExitProcess outside FakeWindows::RunInChild\n", stderr);
    std::abort();
}

void SendRuntimeReportsToStderr() {
    const fake::AllocationScope scope;
    FakeWindows::Current().Log("SendRuntimeReportsToStderr()");
}

}  // namespace win
