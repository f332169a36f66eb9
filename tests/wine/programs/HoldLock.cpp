// ics-hold-lock MILLISECONDS: takes the machine's run lock (the wrapper's named mutex) as a run in progress
// would, and holds it for the time given. Says "held" on standard output once it holds it; exit status 1
// when it could not be taken.
#include <windows.h>

#include <cwchar>

namespace {

void Say(const char* line) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(lstrlenA(line)), &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        Say("usage: ics-hold-lock MILLISECONDS\r\n");
        return 2;
    }
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Global\\ics-repair-run");
    if (mutex == nullptr || WaitForSingleObject(mutex, 10'000) != WAIT_OBJECT_0) {
        Say("cannot take it\r\n");
        return 1;
    }
    Say("held\r\n");
    Sleep(static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10)));
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
}
