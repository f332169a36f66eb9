// ics-stand-in: copied as ics-repair.exe beside the fleet wrapper, it gives the outcomes the real tool
// cannot be made to give on demand. ICS_STAND_IN chooses one of the modes in kModes below; unset or
// unknown, it says "Successful" with exit status 0 (a decoy). Whatever it does, it first leaves the file
// stand-in-ran.txt in its current directory, so that a case can tell that it ran.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

void Write(DWORD which, const char* bytes) {
    DWORD written = 0;
    WriteFile(GetStdHandle(which), bytes, static_cast<DWORD>(std::strlen(bytes)), &written, nullptr);
}

bool Exists(const wchar_t* path) {
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// Appends one line to a file that other runs append to as well.
void AppendLine(const wchar_t* path, const char* line) {
    const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
    CloseHandle(file);
}

// Milliseconds of the system clock, comparable between processes.
unsigned long long NowMs() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return ((static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 10'000;
}

// Writes the number in decimal at `at`; returns the end.
char* Decimal(unsigned long long number, char* at) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    while (count > 0) *at++ = digits[--count];
    return at;
}

int Succeed() {
    Write(STD_OUTPUT_HANDLE, "Successful\r\n");
    return 0;
}

// The standard-error report of a failed report, exit status 1.
int StderrReport() {
    Write(STD_ERROR_HANDLE,
          "Exception EInOutError in module ics-repair.exe at 0000000140001000.\r\nI/O error 112.\r\n\r\n");
    return 1;
}

// The run-time error line on standard output, exit status 217.
int RuntimeError() {
    Write(STD_OUTPUT_HANDLE, "Runtime error 217 at 0000000140001234\r\n");
    return 217;
}

// An error line with bytes that shells treat specially and bytes above 0x7F, exit status 0.
int OddBytes() {
    Write(STD_OUTPUT_HANDLE, "Error: %PATH% !e! ^& | < > \"q\" 'a' `b` $c \x80\xE9\xFF\r\n");
    return 0;
}

// "Successful" when it runs inside a job object (the wrapper's), an error line otherwise.
int InJob() {
    BOOL inJob = FALSE;
    const bool known = IsProcessInJob(GetCurrentProcess(), nullptr, &inJob) != 0;
    Write(STD_OUTPUT_HANDLE, !known  ? "Error: IsProcessInJob failed\r\n"
                             : inJob ? "Successful\r\n"
                                     : "Error: not in a job\r\n");
    return 0;
}

// Never ends by itself; every 200 ms it rewrites stand-in-alive.txt with a count, so that one can tell from
// outside whether it still runs. It ends once stand-in-stop.txt exists, so that a case can clean up.
int Hang() {
    for (unsigned count = 0; !Exists(L"stand-in-stop.txt"); ++count) {
        const HANDLE alive = CreateFileW(L"stand-in-alive.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
        if (alive != INVALID_HANDLE_VALUE) {
            char text[16];
            DWORD written = 0;
            WriteFile(alive, text, static_cast<DWORD>(wsprintfA(text, "%u", count)), &written, nullptr);
            CloseHandle(alive);
        }
        Sleep(200);
    }
    return 0;
}

// Starts itself in the hang mode with the same standard handles (so the child holds the output pipe),
// waits until the child runs, then says "Successful" and ends.
int Grandchild() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    DeleteFileW(L"stand-in-alive.txt");
    SetEnvironmentVariableW(L"ICS_STAND_IN", L"hang");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(self, nullptr, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
        Write(STD_OUTPUT_HANDLE, "Error: the child did not start\r\n");
        return 0;
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    for (int waited = 0; waited < 200 && !Exists(L"stand-in-alive.txt"); ++waited) Sleep(50);
    return Succeed();
}

// Works a few seconds, as a service restart does: appends "start PID MS" and, ICS_STAND_IN_MS
// milliseconds later (4000 unless set), "end PID MS" to stand-in-times.txt, MS being the system clock's
// milliseconds; then says "Successful".
int Slow() {
    char text[32] = "";
    const DWORD ms = GetEnvironmentVariableA("ICS_STAND_IN_MS", text, sizeof text) != 0
                         ? static_cast<DWORD>(std::strtoul(text, nullptr, 10))
                         : 4000;
    const auto record = [](const char* what) {
        char line[96];
        char* at = line;
        for (const char* c = what; *c != '\0'; ++c) *at++ = *c;
        for (const unsigned long long number : {static_cast<unsigned long long>(GetCurrentProcessId()), NowMs()}) {
            *at++ = ' ';
            at = Decimal(number, at);
        }
        std::strcpy(at, "\r\n");
        AppendLine(L"stand-in-times.txt", line);
    };
    record("start");
    Sleep(ms);
    record("end");
    return Succeed();
}

// An error line of 3 MB ("Error: " and then x), more than any record holds; exit status 0.
int LongOutput() {
    Write(STD_OUTPUT_HANDLE, "Error: ");
    static char block[64 * 1024];
    for (char& c : block) c = 'x';
    for (int i = 0; i < 48; ++i) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), block, sizeof block, &written, nullptr);
    }
    Write(STD_OUTPUT_HANDLE, "\r\n");
    return 0;
}

struct Mode {
    const char* name;
    int (*run)();
};

// The hang and grandchild modes show the wrapper's deadline by hand too: it is 300 s, too long for a case.
constexpr Mode kModes[] = {
    {"stderr-report", StderrReport},
    {"runtime-error", RuntimeError},
    {"odd-bytes", OddBytes},
    {"in-job", InJob},
    {"hang", Hang},
    {"grandchild", Grandchild},
    {"slow", Slow},
    {"long-output", LongOutput},
};

}  // namespace

int main() {
    const HANDLE mark =
        CreateFileW(L"stand-in-ran.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);

    char mode[64] = "";
    GetEnvironmentVariableA("ICS_STAND_IN", mode, sizeof mode);
    for (const Mode& known : kModes) {
        if (std::strcmp(mode, known.name) == 0) return known.run();
    }
    return Succeed();
}
