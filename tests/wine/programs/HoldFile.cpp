// ics-hold-file PATH MILLISECONDS: holds PATH open without any sharing, as a reader or a backup program
// might, for the time given. Says "held" on standard output once it holds the file and "releasing" just
// before it lets it go, so that whoever got the file after it can tell; exit status 1 when the file could
// not be opened.
#include <windows.h>

#include <cwchar>

namespace {

void Say(const char* line) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(lstrlenA(line)), &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        Say("usage: ics-hold-file PATH MILLISECONDS\r\n");
        return 2;
    }
    const HANDLE file =
        CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Say("cannot open\r\n");
        return 1;
    }
    Say("held\r\n");
    Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    Say("releasing\r\n");
    CloseHandle(file);
    return 0;
}
