// The part of FakeProcessApi that the wrapper's checks read: an in-memory registry and scripted services,
// reached through RegOpenKeyExW, RegQueryValueExW, OpenSCManagerW, OpenServiceW, QueryServiceConfigW and
// QueryServiceStatus. Each open records the access it asked for, and a handle grants only that access,
// as Windows does.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "wrapper/win/Api.h"

namespace fake {

struct RegistryValue {
    win::DWORD type = win::REG_DWORD;
    std::string data;  // the bytes as stored
};

// A DWORD as the registry stores it.
RegistryValue Dword(std::uint32_t value);

struct ScriptedService {
    win::DWORD startType = win::SERVICE_DEMAND_START;
    // What QueryServiceStatus reports: one state a call, the last one from then on.
    std::vector<win::DWORD> states = {win::SERVICE_STOPPED};
    std::size_t queried = 0;  // QueryServiceStatus calls so far
    std::u16string binaryPath = u"C:\\Windows\\System32\\svchost.exe -k netsvcs -p";
    std::u16string displayName = u"Internet Connection Sharing (ICS)";
    // The rights the service's security grants the wrapper's account: an open asking for more is refused.
    win::DWORD granted = 0xFFFFFFFF;
};

// One open and the access it asked for: "RegOpenKeyExW", "OpenSCManagerW" or "OpenServiceW".
struct AccessRequest {
    std::string call;
    win::DWORD access;
    bool operator==(const AccessRequest&) const = default;
};

struct Machine {
    // Keys under HKEY_LOCAL_MACHINE by path as the wrapper names them; each key's values by name.
    std::map<std::u16string, std::map<std::u16string, RegistryValue>> registry;
    std::map<std::u16string, ScriptedService> services;
    std::vector<AccessRequest> accessRequests;

    // Seam plumbing: what each open key or service handle refers to, and the access it was given.
    struct Opened {
        std::u16string name;
        win::DWORD access;
    };
    std::map<std::uintptr_t, Opened> opened;
};

}  // namespace fake
