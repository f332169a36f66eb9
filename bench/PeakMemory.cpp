// ics-bench-peak PROGRAM ARGUMENTS...: runs a command line with this process's standard handles, waits for
// its end and says on standard error, after the command's own output, "peak working set: N bytes", the
// process's PeakWorkingSetSize (GetProcessMemoryInfo). Exits with the command's exit status; 2 when the
// command cannot be started or its counters cannot be read. scripts/bench-fleet.sh measures with it.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstdio>

#include "common/UniqueHandle.h"

namespace {

using UniqueHandle = win::UniqueHandle<HANDLE, CloseHandle>;

// The command line after this program's own name, as Windows' own parsing of the name finds it: a quoted
// name runs to the next quote, any other to the first blank or tab.
wchar_t* CommandAfterName(wchar_t* line) {
    if (*line == L'"') {
        ++line;
        while (*line != L'\0' && *line != L'"') ++line;
        if (*line == L'"') ++line;
    } else {
        while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

// The process's peak so far; 0 when its counters cannot be read. Wine reads them from the process's Unix
// side, which is gone once it has ended, so they are also read while it runs.
SIZE_T PeakWorkingSet(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(process, &counters, sizeof counters) ? counters.PeakWorkingSetSize : 0;
}

}  // namespace

int main() {
    wchar_t* command = CommandAfterName(GetCommandLineW());
    if (*command == L'\0') {
        std::fputs("usage: ics-bench-peak PROGRAM ARGUMENTS...\n", stderr);
        return 2;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // Only handles marked inheritable reach the command.
    for (const HANDLE standard : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        SetHandleInformation(standard, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
        std::fprintf(stderr, "ics-bench-peak: cannot start the command (CreateProcessW, Windows error %lu)\n",
                     GetLastError());
        return 2;
    }
    const UniqueHandle process(started.hProcess);
    const UniqueHandle thread(started.hThread);
    SIZE_T peak = 0;
    DWORD waited = WAIT_TIMEOUT;
    while (waited == WAIT_TIMEOUT) {
        const SIZE_T now = PeakWorkingSet(process.get());
        peak = now > peak ? now : peak;
        waited = WaitForSingleObject(process.get(), 1);
    }
    const SIZE_T last = PeakWorkingSet(process.get());
    peak = last > peak ? last : peak;
    DWORD status = 2;
    if (waited != WAIT_OBJECT_0 || !GetExitCodeProcess(process.get(), &status) || peak == 0) {
        std::fputs("ics-bench-peak: cannot read the command's end or its counters\n", stderr);
        return 2;
    }
    std::fprintf(stderr, "peak working set: %llu bytes\n", static_cast<unsigned long long>(peak));
    return static_cast<int>(status);
}
