#include "fleet/ToolRun.h"

#include <optional>

#include "fleet/Messages.h"
#include "win/ProcessApi.h"
#include "win/ProcessHandles.h"

namespace fleet {

namespace {

using namespace win::process;

// Long enough for any path Windows gives a module name (32767 characters and the terminator).
constexpr DWORD kLongestPath = 32768;

// This program's full path; nullopt after saying why.
std::optional<std::u16string> OwnPath() {
    std::u16string path(260, u'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            SayWindowsFailure("cannot find its own path", "GetModuleFileNameW", GetLastError());
            return std::nullopt;
        }
        // A cut name fills the whole buffer.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= kLongestPath) {
            SayWindowsFailure("cannot find its own path", "GetModuleFileNameW", ERROR_INSUFFICIENT_BUFFER);
            return std::nullopt;
        }
        path.resize(path.size() * 2);
    }
}

// An inheritable copy of one of this program's standard handles, for the tool; null when there is none.
// A handle that cannot be copied is passed as missing.
HANDLE InheritableCopy(DWORD which) {
    const HANDLE own = GetStdHandle(which);
    if (own == nullptr || own == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, 1, DUPLICATE_SAME_ACCESS)) {
        return nullptr;
    }
    return copy;
}

bool ReadToEnd(HANDLE readEnd, const std::function<void(std::string_view)>& handOn, std::string& kept) {
    char buffer[4096];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) return true;  // every write end is closed: the output is complete
            SayWindowsFailure("cannot read the output of ics-repair.exe", "ReadFile", error);
            return false;
        }
        const std::string_view bytes(buffer, read);
        if (kept.size() < kKeptOutput) kept.append(bytes.substr(0, kKeptOutput - kept.size()));
        if (!bytes.empty()) handOn(bytes);
    }
}

}  // namespace

ToolOutcome RunTool(const std::function<void(std::string_view)>& handOn) {
    ToolOutcome outcome;
    const std::optional<std::u16string> ownPath = OwnPath();
    if (!ownPath) return outcome;
    const std::size_t folderEnd = ownPath->rfind(u'\\');
    if (folderEnd == std::u16string::npos) {
        SayOnStdErr("cannot find its own folder in its path");
        return outcome;
    }
    std::u16string toolPath = ownPath->substr(0, folderEnd + 1);
    toolPath += kToolName;

    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, 0)) {
        SayWindowsFailure("cannot create the pipe for the output of ics-repair.exe", "CreatePipe", GetLastError());
        return outcome;
    }
    unique_handle readEnd(read);
    unique_handle writeEnd(write);
    // Only the tool's end is inherited.
    if (!SetHandleInformation(writeEnd.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        SayWindowsFailure("cannot create the pipe for the output of ics-repair.exe", "SetHandleInformation",
                          GetLastError());
        return outcome;
    }
    unique_handle stdIn(InheritableCopy(STD_INPUT_HANDLE));
    unique_handle stdErr(InheritableCopy(STD_ERROR_HANDLE));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = stdIn.get();
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = stdErr.get();
    // A path holds no quote, so quoting it is enough; the application name rules out any search.
    std::u16string commandLine = u"\"" + toolPath + u"\"";
    PROCESS_INFORMATION started{};
    const BOOL ok = CreateProcessW(toolPath.c_str(), commandLine.data(), nullptr, nullptr, 1, 0, nullptr, nullptr,
                                   &startup, &started);
    const DWORD startError = GetLastError();
    // The pipe ends when the tool's copy of the write end closes, so this process keeps none.
    writeEnd.reset();
    stdIn.reset();
    stdErr.reset();
    if (!ok) {
        SayWindowsFailure("cannot start ics-repair.exe from its own folder", "CreateProcessW", startError);
        return outcome;
    }
    const unique_handle process(started.hProcess);
    const unique_handle thread(started.hThread);

    const bool readAll = ReadToEnd(readEnd.get(), handOn, outcome.output);
    // A tool still writing after a failed read gets an error rather than waiting on a full pipe.
    readEnd.reset();
    if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) {
        SayWindowsFailure("cannot wait for ics-repair.exe", "WaitForSingleObject", GetLastError());
        return outcome;
    }
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.get(), &exitCode)) {
        SayWindowsFailure("cannot read the exit status of ics-repair.exe", "GetExitCodeProcess", GetLastError());
        return outcome;
    }
    outcome.exitCode = exitCode;
    outcome.complete = readAll;
    return outcome;
}

}  // namespace fleet
