// FakeFleetApi: the host tests' Windows behind src/fleet/win/Api.h. One folder whose listing and files may
// be made on demand (a folder of 100,000 files, a file of 10 GB, without holding them), files that cannot
// be opened or read, links; the standard handles as a console or a pipe; the files the program writes; and
// a check of every handle and of every read's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fleet/win/Api.h"

namespace fake {

struct FleetFile {
    std::string bytes;
    // A file made on demand: `size` bytes, each piece from `fill` (offset, destination, count).
    std::uint64_t size = 0;
    std::function<void(std::uint64_t, char*, std::size_t)> fill;
    win::DWORD attributes = win::FILE_ATTRIBUTE_NORMAL;
    win::DWORD links = 1;
    win::DWORD openError = 0;  // CreateFileW fails with it
    win::DWORD infoError = 0;  // GetFileInformationByHandleEx fails with it
    // ReadFile fails with readError once this many bytes were read.
    std::optional<std::uint64_t> readFailsAt;
    win::DWORD readError = 0;
};

struct FleetMachine {
    win::SYSTEMTIME now{2027, 1, 0, 3, 12, 0, 0, 0};
    std::u16string folder = u"\\\\server\\logs";
    win::DWORD listError = 0;  // FindFirstFileExW fails with it
    // The folder's entries in the order it lists them, and their attributes as the listing gives them.
    std::vector<std::u16string> names;
    std::map<std::u16string, win::DWORD> listedAttributes;
    // Or this many entries, named on demand.
    std::size_t madeNames = 0;
    std::function<std::u16string(std::size_t)> nameAt;
    // Files by full path; a path not in `files` asks `fileAt`, when set.
    std::map<std::u16string, FleetFile> files;
    std::function<std::optional<FleetFile>(const std::u16string&)> fileAt;

    bool consoleOut = false;
    bool consoleErr = false;
    bool noStdOut = false;   // GetStdHandle answers NULL for standard output, as for a process started without it
    std::u16string console;  // what WriteConsoleW wrote, standard output and error alike
    std::vector<std::u16string> consoleWrites;  // each WriteConsoleW's text
    // The most each WriteFile to a file, each WriteFile to standard output and each WriteConsoleW takes;
    // 0: it succeeds and takes nothing.
    std::size_t writeTakes = SIZE_MAX;
    std::size_t stdOutTakes = SIZE_MAX;
    std::size_t consoleTakes = SIZE_MAX;
    std::string stdOut;
    std::string stdErr;
    std::map<std::u16string, std::string> written;     // the files the program wrote
    std::map<std::u16string, win::DWORD> writeErrors;  // CreateFileW for writing fails with it

    // What the program did.
    win::DWORD largestRead = 0;
    std::uint64_t bytesRead = 0;
    std::vector<std::u16string> patterns;  // FindFirstFileExW's
    std::vector<win::DWORD> shareModes;    // of each CreateFileW for reading
    bool findArgumentsRight = true;        // FindExInfoBasic, FindExSearchNameMatch, FIND_FIRST_EX_LARGE_FETCH
    int openHandles = 0;
};

// The machine of this test; each test starts with a new one.
FleetMachine& Fleet();
void ResetFleet();

}  // namespace fake
