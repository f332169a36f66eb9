// The wrapper's registry and service reads, answered from FakeProcessApi::machine.
#include "FakeMachine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "FakeProcessApi.h"

namespace fake {

namespace {

using namespace win;

constexpr DWORD kInvalidHandle = 6;  // ERROR_INVALID_HANDLE

std::string Narrow(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::uintptr_t NewHandle(const std::string& object, std::u16string name, DWORD access) {
    auto& fp = FakeProcessApi::Current();
    const std::uintptr_t value = fp.nextHandle;
    fp.nextHandle += 4;
    fp.handles[value] = {object, false, {}};
    fp.machine.opened[value] = {std::move(name), access};
    return value;
}

// The open key or service that a handle refers to, when it is one of `object`.
Machine::Opened* Find(const void* handle, const std::string& object) {
    auto& fp = FakeProcessApi::Current();
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    const auto found = fp.handles.find(value);
    if (found == fp.handles.end() || found->second.object != object) return nullptr;
    return &fp.machine.opened.at(value);
}

bool Close(const void* handle, const std::string& call, std::initializer_list<const char*> objects) {
    auto& fp = FakeProcessApi::Current();
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    const auto found = fp.handles.find(value);
    bool known = false;
    if (found != fp.handles.end()) {
        for (const char* object : objects) known = known || found->second.object == object;
    }
    fp.Log(call + "(" + (known ? found->second.object : std::string("?")) + ")");
    if (!known) {
        fp.violations.push_back(call + " of a handle that is not open");
        return false;
    }
    fp.handles.erase(found);
    fp.machine.opened.erase(value);
    return true;
}

SC_HANDLE Refuse(DWORD error) {
    FakeProcessApi::Current().lastError = error;
    return nullptr;
}

}  // namespace

RegistryValue Dword(std::uint32_t value) {
    std::string data(sizeof value, '\0');
    std::memcpy(data.data(), &value, sizeof value);
    return {REG_DWORD, data};
}

}  // namespace fake

namespace win {

using fake::FakeProcessApi;

LSTATUS RegOpenKeyExW(HKEY hKey, const WCHAR* lpSubKey, DWORD ulOptions, DWORD samDesired, HKEY* phkResult) {
    auto& fp = FakeProcessApi::Current();
    const std::u16string path = lpSubKey;
    fp.Log("RegOpenKeyExW(" + fake::Narrow(path) + ", " + fake::Hex(samDesired) + ")");
    fp.machine.accessRequests.push_back({"RegOpenKeyExW", samDesired});
    *phkResult = nullptr;
    if (hKey != HKEY_LOCAL_MACHINE) fp.violations.push_back("RegOpenKeyExW below another key than HKLM");
    if (ulOptions != 0) fp.violations.push_back("RegOpenKeyExW with options");
    if (auto error = fp.Fails("RegOpenKeyExW")) return static_cast<LSTATUS>(*error);
    if (fp.machine.registry.count(path) == 0) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    *phkResult = reinterpret_cast<HKEY>(fake::NewHandle("key", path, samDesired));
    return static_cast<LSTATUS>(ERROR_SUCCESS);
}

LSTATUS RegQueryValueExW(HKEY hKey, const WCHAR* lpValueName, DWORD* lpReserved, DWORD* lpType, std::uint8_t* lpData,
                         DWORD* lpcbData) {
    auto& fp = FakeProcessApi::Current();
    const std::u16string name = lpValueName;
    fp.Log("RegQueryValueExW(" + fake::Narrow(name) + ", " + (lpcbData ? std::to_string(*lpcbData) : "-") + ")");
    if (lpReserved != nullptr) fp.violations.push_back("RegQueryValueExW with the reserved argument");
    const fake::Machine::Opened* key = fake::Find(hKey, "key");
    if (key == nullptr) return static_cast<LSTATUS>(fake::kInvalidHandle);
    if ((key->access & KEY_QUERY_VALUE) == 0) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    if (auto error = fp.Fails("RegQueryValueExW")) return static_cast<LSTATUS>(*error);
    const auto& values = fp.machine.registry[key->name];
    const auto found = values.find(name);
    if (found == values.end()) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    const fake::RegistryValue& value = found->second;
    if (lpType != nullptr) *lpType = value.type;
    if (lpcbData == nullptr) return static_cast<LSTATUS>(ERROR_SUCCESS);
    const auto size = static_cast<DWORD>(value.data.size());
    if (lpData != nullptr && *lpcbData < size) {
        *lpcbData = size;
        return static_cast<LSTATUS>(ERROR_MORE_DATA);
    }
    if (lpData != nullptr) std::memcpy(lpData, value.data.data(), size);
    *lpcbData = size;
    return static_cast<LSTATUS>(ERROR_SUCCESS);
}

LSTATUS RegCloseKey(HKEY hKey) {
    return fake::Close(hKey, "RegCloseKey", {"key"}) ? static_cast<LSTATUS>(ERROR_SUCCESS)
                                                     : static_cast<LSTATUS>(fake::kInvalidHandle);
}

SC_HANDLE OpenSCManagerW(const WCHAR* lpMachineName, const WCHAR* lpDatabaseName, DWORD dwDesiredAccess) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("OpenSCManagerW(" + fake::Hex(dwDesiredAccess) + ")");
    fp.machine.accessRequests.push_back({"OpenSCManagerW", dwDesiredAccess});
    if (lpMachineName != nullptr || lpDatabaseName != nullptr) {
        fp.violations.push_back("OpenSCManagerW of another machine or database");
    }
    if (auto error = fp.Fails("OpenSCManagerW")) return fake::Refuse(*error);
    return reinterpret_cast<SC_HANDLE>(fake::NewHandle("service manager", {}, dwDesiredAccess));
}

SC_HANDLE OpenServiceW(SC_HANDLE hSCManager, const WCHAR* lpServiceName, DWORD dwDesiredAccess) {
    auto& fp = FakeProcessApi::Current();
    const std::u16string name = lpServiceName;
    fp.Log("OpenServiceW(" + fake::Narrow(name) + ", " + fake::Hex(dwDesiredAccess) + ")");
    fp.machine.accessRequests.push_back({"OpenServiceW", dwDesiredAccess});
    const fake::Machine::Opened* manager = fake::Find(hSCManager, "service manager");
    if (manager == nullptr) return fake::Refuse(fake::kInvalidHandle);
    if ((manager->access & SC_MANAGER_CONNECT) == 0) return fake::Refuse(ERROR_ACCESS_DENIED);
    if (auto error = fp.Fails("OpenServiceW")) return fake::Refuse(*error);
    if (fp.machine.services.count(name) == 0) return fake::Refuse(ERROR_SERVICE_DOES_NOT_EXIST);
    if ((dwDesiredAccess & ~fp.machine.services.at(name).granted) != 0) return fake::Refuse(ERROR_ACCESS_DENIED);
    return reinterpret_cast<SC_HANDLE>(fake::NewHandle("service", name, dwDesiredAccess));
}

BOOL QueryServiceConfigW(SC_HANDLE hService, QUERY_SERVICE_CONFIGW* lpServiceConfig, DWORD cbBufSize,
                         DWORD* pcbBytesNeeded) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("QueryServiceConfigW(" + std::to_string(cbBufSize) + ")");
    if (lpServiceConfig == nullptr && cbBufSize != 0) fp.violations.push_back("QueryServiceConfigW without a buffer");
    const fake::Machine::Opened* opened = fake::Find(hService, "service");
    if (opened == nullptr) return fake::Refuse(fake::kInvalidHandle) != nullptr;
    if ((opened->access & SERVICE_QUERY_CONFIG) == 0) return fake::Refuse(ERROR_ACCESS_DENIED) != nullptr;
    if (auto error = fp.Fails("QueryServiceConfigW")) return fake::Refuse(*error) != nullptr;
    fake::ScriptedService& service = fp.machine.services.at(opened->name);
    // The strings follow the record in the caller's buffer, as Windows puts them.
    const std::u16string strings[] = {service.binaryPath, u"", u"", u"LocalSystem", service.displayName};
    std::size_t needed = sizeof(QUERY_SERVICE_CONFIGW);
    for (const std::u16string& text : strings) needed += (text.size() + 1) * sizeof(WCHAR);
    *pcbBytesNeeded = static_cast<DWORD>(needed);
    if (cbBufSize < needed) return fake::Refuse(ERROR_INSUFFICIENT_BUFFER) != nullptr;
    auto* next = reinterpret_cast<WCHAR*>(lpServiceConfig + 1);
    WCHAR* placed[5] = {};
    for (std::size_t i = 0; i < 5; ++i) {
        placed[i] = next;
        std::memcpy(next, strings[i].c_str(), (strings[i].size() + 1) * sizeof(WCHAR));
        next += strings[i].size() + 1;
    }
    *lpServiceConfig = {0x20, service.startType, 1, placed[0], placed[1], 0, placed[2], placed[3], placed[4]};
    return 1;
}

BOOL QueryServiceStatus(SC_HANDLE hService, SERVICE_STATUS* lpServiceStatus) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("QueryServiceStatus");
    const fake::Machine::Opened* opened = fake::Find(hService, "service");
    if (opened == nullptr) return fake::Refuse(fake::kInvalidHandle) != nullptr;
    if ((opened->access & SERVICE_QUERY_STATUS) == 0) return fake::Refuse(ERROR_ACCESS_DENIED) != nullptr;
    if (auto error = fp.Fails("QueryServiceStatus")) return fake::Refuse(*error) != nullptr;
    fake::ScriptedService& service = fp.machine.services.at(opened->name);
    const std::size_t index = std::min(service.queried, service.states.size() - 1);
    ++service.queried;
    *lpServiceStatus = {0x20, service.states[index], 0, 0, 0, 0, 0};
    return 1;
}

BOOL CloseServiceHandle(SC_HANDLE hSCObject) {
    return fake::Close(hSCObject, "CloseServiceHandle", {"service", "service manager"}) ? 1 : 0;
}

}  // namespace win
