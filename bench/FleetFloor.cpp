// ics-bench-fleet-floor FOLDER: the least a reading of a log folder can cost. Every *.log directly in
// FOLDER opened as a reader opens it (read access, sharing that lets a writer and a rename go on, the file
// itself and never a link's target, read front to back) and read to its end in chunks of one fixed size,
// with nothing done with the bytes. scripts/bench-fleet.sh times ics-repair-fleet.exe against it. Prints
// "N files, M bytes" and exits 0; says why on standard error and exits 2 when the folder cannot be listed
// or a file cannot be read.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/UniqueHandle.h"

namespace {

HANDLE InvalidFile() noexcept {
    return INVALID_HANDLE_VALUE;
}

using UniqueFile = win::UniqueHandle<HANDLE, CloseHandle, InvalidFile>;
using UniqueFind = win::UniqueHandle<HANDLE, FindClose, InvalidFile>;

constexpr DWORD kChunkBytes = 64 * 1024;

// The pattern "*.log" matches short names too ("a.log1" is A~1.LOG on a volume with short names): the
// name itself must end in ".log".
bool IsLogName(const wchar_t* name) {
    const int length = lstrlenW(name);
    return length > 4 && CompareStringOrdinal(name + length - 4, 4, L".log", 4, TRUE) == CSTR_EQUAL;
}

// The bytes read, or -1 when the file cannot be opened or read.
long long ReadToEnd(const std::wstring& path, std::vector<char>& chunk) {
    const UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return -1;
    long long total = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), chunk.data(), kChunkBytes, &read, nullptr)) return -1;
        if (read == 0) return total;
        total += read;
    }
}

int Failed(const char* what) {
    std::fprintf(stderr, "ics-bench-fleet-floor: %s (Windows error %lu)\n", what, GetLastError());
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: ics-bench-fleet-floor FOLDER\n", stderr);
        return 2;
    }
    const std::wstring folder = std::wstring(argv[1]) + L"\\";
    WIN32_FIND_DATAW found{};
    const UniqueFind find(FindFirstFileExW((folder + L"*.log").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH));
    std::vector<char> chunk(kChunkBytes);
    long long files = 0;
    long long bytes = 0;
    if (find) {
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !IsLogName(found.cFileName)) continue;
            const long long read = ReadToEnd(folder + found.cFileName, chunk);
            if (read < 0) return Failed("cannot read a log");
            ++files;
            bytes += read;
        } while (FindNextFileW(find.get(), &found));
    }
    if (GetLastError() != (find ? ERROR_NO_MORE_FILES : ERROR_FILE_NOT_FOUND)) return Failed("cannot list the folder");
    // Text mode: the line end becomes CR LF.
    std::printf("%lld files, %lld bytes\n", files, bytes);
    return 0;
}
