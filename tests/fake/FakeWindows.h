// FakeWindows: the host tests' Windows behind src/tool/win/Api.h. An in-memory registry, services whose status
// sequences a test scripts, standard handles, a virtual clock for Sleep, a log of every call with its
// arguments, and a way to make any call fail.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tool/win/Api.h"

namespace fake {

std::string Narrow(std::u16string_view text);
std::u16string Utf16(std::string_view ascii);

struct RegistryValue {
    win::DWORD type = 0;
    std::string data;
    bool operator==(const RegistryValue&) const = default;
};

// Key paths are kept as given below the root, without a trailing backslash, in lower case.
using RegistryKey = std::map<std::string, RegistryValue>;

// One answer of QueryServiceStatus: a status, or a failed read with this error.
struct StatusStep {
    win::DWORD state = win::SERVICE_RUNNING;
    win::DWORD checkPoint = 0;
    win::DWORD waitHint = 0;
    std::optional<win::DWORD> failRead;
};

struct Service {
    win::DWORD state = win::SERVICE_STOPPED;
    win::DWORD startType = 3;
    // Refusals of the requests, with the error that GetLastError then gives.
    std::optional<win::DWORD> refuseStart;
    std::optional<win::DWORD> refuseStop;
    std::optional<win::DWORD> refuseOpen;
    // What QueryServiceStatus answers after the request, one step per read; the last repeats.
    std::deque<StatusStep> afterStart = {{win::SERVICE_RUNNING, 0, 0, {}}};
    std::deque<StatusStep> afterStop = {{win::SERVICE_STOPPED, 0, 0, {}}};
    // What ControlService writes into the caller's record.
    StatusStep controlReply = {win::SERVICE_STOP_PENDING, 0, 0, {}};
    int starts = 0;
    int stops = 0;
    // The script the next reads follow; empty before any request: reads show `state`.
    std::deque<StatusStep> active;
};

struct Device {
    win::DWORD type = win::FILE_TYPE_DISK;
    std::string bytes;
    std::vector<std::size_t> writeSizes;
    // WriteFile fails with this error from the write with this zero-based index on, or only at that write.
    std::optional<win::DWORD> failWrites;
    std::size_t failFromWrite = 0;
    bool failOnlyThatWrite = false;
    // A successful WriteFile takes at most this many bytes, and says so (a non-blocking pipe may take fewer).
    std::optional<std::size_t> takesAtMost;
};

// A call that is to fail: the `occurrence`th call (from 1) of `name`, or every call when 0.
struct Failure {
    std::string name;
    int occurrence = 0;
    win::DWORD error = win::ERROR_ACCESS_DENIED;
};

struct Outcome {
    int exitCode = -1;  // -1: the run returned without ExitProcess
    std::vector<std::string> calls;
    std::string stdOut;
    std::string stdErr;
    std::map<std::string, RegistryKey> registry;
    std::map<std::string, std::pair<win::DWORD, win::DWORD>> services;  // name -> state, start type
    std::vector<std::string> leaks;  // handles or buffers never released, handles misused
};

class FakeWindows {
public:
    FakeWindows();
    ~FakeWindows();
    FakeWindows(const FakeWindows&) = delete;
    FakeWindows& operator=(const FakeWindows&) = delete;

    static FakeWindows& Current();

    // Registry
    std::map<std::string, RegistryKey> registry;
    std::set<std::string> refusedKeys;  // RegCreateKeyExW answers ERROR_ACCESS_DENIED for these paths

    // Services, by name
    std::map<std::u16string, Service> services;
    bool managerReachable = true;

    // Standard handles: the devices behind STD_OUTPUT_HANDLE and STD_ERROR_HANDLE; nullopt for none.
    std::optional<Device> stdOut = Device{};
    std::optional<Device> stdErr = Device{};
    win::UINT consoleOutputCP = 437;
    win::UINT ansiCP = 1252;
    win::UINT oemCP = 437;

    // System message texts by error code, as FormatMessageW gives them.
    std::map<win::DWORD, std::u16string> messages;
    std::u16string modulePath = u"C:\\Tools\\ics-repair.exe";

    // Virtual clock: Sleep moves it; each status read takes this long.
    win::ULONGLONG now = 1'000'000;
    win::DWORD queryCostMs = 0;
    struct Pause {
        win::ULONGLONG at;
        win::DWORD length;
    };
    std::vector<Pause> sleeps;

    std::vector<Failure> failures;
    std::vector<std::string> calls;
    win::DWORD lastError = 0;

    // What the tool installed for processor exceptions: its first look at each, and its last-chance filter.
    win::PVECTORED_EXCEPTION_HANDLER vectoredHandler = nullptr;
    win::LPTOP_LEVEL_EXCEPTION_FILTER unhandledExceptionFilter = nullptr;
    // The thread making the calls, as GetCurrentThreadId answers.
    win::DWORD threadId = 1;
    // 0: every address lies kModuleOffset bytes into a module of its own. Otherwise every address lies in
    // one module at this base, except those in foreignCode, which lie in another.
    std::uintptr_t imageBase = 0;
    std::set<const void*> foreignCode;
    // Code bytes by their address, as ReadProcessMemory reads them; every other byte reads as 0xCC (int3).
    std::map<std::uintptr_t, std::string> codeBytes;
    // Bytes from this address on cannot be read: a read that reaches them copies those before it, says how
    // many, and fails with ERROR_PARTIAL_COPY (299), the code Windows gives for a read that was partly done.
    std::optional<std::uintptr_t> unreadableFrom;

    // Called at every call, after it is logged, with the call's name: a test may raise from here.
    std::function<void(const std::string&)> onCall;

    // Called by ExitProcess, which must not return.
    std::function<void(win::UINT)> onExit;

    // Runs `body` (normally a whole run that ends in ExitProcess) in a child process and reports what it did.
    Outcome RunInChild(const std::function<void()>& body);

    // What the process would leave behind now, and any misuse of handles seen so far.
    std::vector<std::string> Leaks() const;
    std::vector<std::string> CallsExcept(const std::set<std::string>& ignored) const;

    // Seam plumbing
    void Log(std::string call);
    std::optional<win::DWORD> Fails(const std::string& name);
    std::map<std::string, int> callCounts;

    struct KeyHandle {
        std::string path;
    };
    struct ScHandle {
        bool manager;
        std::u16string service;
        std::uintptr_t managerHandle;
    };
    // Misuse seen at the time: handles closed twice, or out of order.
    std::vector<std::string> violations;
    std::map<std::uintptr_t, KeyHandle> openKeys;
    std::map<std::uintptr_t, ScHandle> openScHandles;
    std::set<const void*> localBuffers;
    std::uintptr_t nextHandle = 0x100;
};

// Formats a few argument kinds the way the call log shows them.
std::string Quote(const win::WCHAR* text);
std::string Hex(std::uint64_t number);

}  // namespace fake
