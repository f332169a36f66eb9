// ics-stand-in: copied as ics-repair.exe beside the fleet wrapper, it gives the outcomes the real tool
// cannot be made to give on demand. ICS_STAND_IN chooses one:
//   stderr-report  the standard-error report of a failed report, exit status 1
//   runtime-error  the run-time error line on standard output, exit status 217
//   odd-bytes      an error line with bytes that shells treat specially and bytes above 0x7F, exit status 0
//   in-job         "Successful" when it runs inside a job object (the wrapper's), an error line otherwise
//   hang           never ends; every 200 ms it rewrites stand-in-alive.txt with a count, so that one can
//                  tell from outside whether it still runs
//   grandchild     starts itself in the hang mode with the same standard handles (so the child holds the
//                  output pipe), then says "Successful" and ends
// The last two show the wrapper's deadline by hand: it is 300 s, too long for a test case.
//   long-output    an error line of 3 MB ("Error: " and then x), exit status 0
//   (unset)        "Successful", exit status 0: a decoy
// Whatever it does, it first leaves the file stand-in-ran.txt in its current directory, so that a case
// can tell that it ran.
#include <windows.h>

#include <cstring>

namespace {

void Write(DWORD which, const char* bytes) {
    DWORD written = 0;
    WriteFile(GetStdHandle(which), bytes, static_cast<DWORD>(std::strlen(bytes)), &written, nullptr);
}

bool Is(const char* mode, const char* name) {
    return std::strcmp(mode, name) == 0;
}

}  // namespace

int main() {
    const HANDLE mark =
        CreateFileW(L"stand-in-ran.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);

    char mode[64] = "";
    GetEnvironmentVariableA("ICS_STAND_IN", mode, sizeof mode);
    if (Is(mode, "stderr-report")) {
        Write(STD_ERROR_HANDLE,
              "Exception EInOutError in module ics-repair.exe at 0000000140001000.\r\nI/O error 112.\r\n\r\n");
        return 1;
    }
    if (Is(mode, "runtime-error")) {
        Write(STD_OUTPUT_HANDLE, "Runtime error 217 at 0000000140001234\r\n");
        return 217;
    }
    if (Is(mode, "in-job")) {
        BOOL inJob = FALSE;
        const bool known = IsProcessInJob(GetCurrentProcess(), nullptr, &inJob) != 0;
        Write(STD_OUTPUT_HANDLE, !known  ? "Error: IsProcessInJob failed\r\n"
                                 : inJob ? "Successful\r\n"
                                         : "Error: not in a job\r\n");
        return 0;
    }
    if (Is(mode, "hang")) {
        for (unsigned count = 0;; ++count) {
            const HANDLE alive = CreateFileW(L"stand-in-alive.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (alive != INVALID_HANDLE_VALUE) {
                char text[16];
                DWORD written = 0;
                WriteFile(alive, text, static_cast<DWORD>(wsprintfA(text, "%u", count)), &written, nullptr);
                CloseHandle(alive);
            }
            Sleep(200);
        }
    }
    if (Is(mode, "grandchild")) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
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
        Write(STD_OUTPUT_HANDLE, "Successful\r\n");
        return 0;
    }
    if (Is(mode, "long-output")) {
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
    if (Is(mode, "odd-bytes")) {
        Write(STD_OUTPUT_HANDLE, "Error: %PATH% !e! ^& | < > \"q\" 'a' `b` $c \x80\xE9\xFF\r\n");
        return 0;
    }
    Write(STD_OUTPUT_HANDLE, "Successful\r\n");
    return 0;
}
