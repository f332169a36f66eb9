#include "FakeFleetApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace fake {

namespace {

using namespace win;

FleetMachine machine;
DWORD lastError = 0;

enum class Kind { Read, Write, Find, StdOut, StdErr };

struct Open {
    Kind kind;
    std::u16string path;
    FleetFile file;
    std::uint64_t offset = 0;
    std::size_t next = 0;  // a search's next entry
};

std::map<HANDLE, std::unique_ptr<Open>> handles;
int outHandle = 0;
int errHandle = 0;

HANDLE Opened(Open open) {
    auto owned = std::make_unique<Open>(std::move(open));
    const HANDLE handle = owned.get();
    handles.emplace(handle, std::move(owned));
    ++machine.openHandles;
    return handle;
}

Open* Find(HANDLE handle) {
    const auto found = handles.find(handle);
    return found == handles.end() ? nullptr : found->second.get();
}

BOOL Fail(DWORD error) {
    lastError = error;
    return 0;
}

std::size_t EntryCount() {
    return machine.nameAt ? machine.madeNames : machine.names.size();
}

void FillEntry(std::size_t index, WIN32_FIND_DATAW* entry) {
    *entry = WIN32_FIND_DATAW{};
    const std::u16string name = machine.nameAt ? machine.nameAt(index) : machine.names[index];
    EXPECT_LT(name.size(), MAX_PATH);
    std::copy(name.begin(), name.end(), entry->cFileName);
    const auto attributes = machine.listedAttributes.find(name);
    entry->dwFileAttributes = attributes == machine.listedAttributes.end() ? FILE_ATTRIBUTE_NORMAL : attributes->second;
}

std::optional<FleetFile> FileAt(const std::u16string& path) {
    const auto found = machine.files.find(path);
    if (found != machine.files.end()) return found->second;
    if (machine.fileAt) return machine.fileAt(path);
    return {};
}

std::uint64_t SizeOf(const FleetFile& file) {
    return file.fill ? file.size : file.bytes.size();
}

}  // namespace

FleetMachine& Fleet() {
    return machine;
}

void ResetFleet() {
    machine = FleetMachine{};
    handles.clear();
    lastError = 0;
}

}  // namespace fake

namespace win {

using fake::machine;

DWORD GetLastError() {
    return fake::lastError;
}

void GetSystemTime(SYSTEMTIME* lpSystemTime) {
    *lpSystemTime = machine.now;
}

HANDLE GetStdHandle(DWORD nStdHandle) {
    if (nStdHandle == STD_OUTPUT_HANDLE) return machine.noStdOut ? nullptr : &fake::outHandle;
    if (nStdHandle == STD_ERROR_HANDLE) return &fake::errHandle;
    return nullptr;
}

BOOL GetConsoleMode(HANDLE hConsoleHandle, DWORD* lpMode) {
    *lpMode = 0;
    const bool console = (hConsoleHandle == &fake::outHandle && machine.consoleOut) ||
                         (hConsoleHandle == &fake::errHandle && machine.consoleErr);
    return console ? 1 : fake::Fail(ERROR_INVALID_HANDLE);
}

BOOL WriteConsoleW(HANDLE hConsoleOutput, const WCHAR* lpBuffer, DWORD nNumberOfCharsToWrite,
                   DWORD* lpNumberOfCharsWritten, void*) {
    DWORD mode = 0;
    if (!GetConsoleMode(hConsoleOutput, &mode)) return 0;
    const std::u16string_view text(lpBuffer, std::min<std::size_t>(nNumberOfCharsToWrite, machine.consoleTakes));
    machine.console += text;
    machine.consoleWrites.emplace_back(text);
    *lpNumberOfCharsWritten = static_cast<DWORD>(text.size());
    return 1;
}

HANDLE CreateFileW(const WCHAR* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void*,
                   DWORD dwCreationDisposition, DWORD, HANDLE) {
    const std::u16string path(lpFileName);
    if (dwDesiredAccess == GENERIC_WRITE) {
        EXPECT_EQ(dwCreationDisposition, CREATE_ALWAYS);
        const auto error = machine.writeErrors.find(path);
        if (error != machine.writeErrors.end()) {
            fake::Fail(error->second);
            return INVALID_HANDLE_VALUE;
        }
        machine.written[path].clear();
        return fake::Opened({fake::Kind::Write, path, {}});
    }
    EXPECT_EQ(dwDesiredAccess, GENERIC_READ);
    EXPECT_EQ(dwCreationDisposition, OPEN_EXISTING);
    machine.shareModes.push_back(dwShareMode);
    std::optional<fake::FleetFile> file = fake::FileAt(path);
    if (!file || file->openError != 0) {
        fake::Fail(file ? file->openError : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return fake::Opened({fake::Kind::Read, path, std::move(*file)});
}

BOOL ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              void* lpOverlapped) {
    EXPECT_EQ(lpOverlapped, nullptr);
    fake::Open* open = fake::Find(hFile);
    if (!open || open->kind != fake::Kind::Read) return fake::Fail(ERROR_INVALID_HANDLE);
    machine.largestRead = std::max(machine.largestRead, nNumberOfBytesToRead);
    fake::FleetFile& file = open->file;
    std::uint64_t end = std::min(fake::SizeOf(file), open->offset + nNumberOfBytesToRead);
    if (file.readFailsAt) {
        if (open->offset >= *file.readFailsAt) return fake::Fail(file.readError);
        end = std::min(end, *file.readFailsAt);
    }
    const auto count = static_cast<std::size_t>(end - open->offset);
    if (file.fill) {
        file.fill(open->offset, static_cast<char*>(lpBuffer), count);
    } else if (count > 0) {
        std::memcpy(lpBuffer, file.bytes.data() + open->offset, count);
    }
    open->offset = end;
    machine.bytesRead += count;
    *lpNumberOfBytesRead = static_cast<DWORD>(count);
    return 1;
}

BOOL WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten, void*) {
    std::string_view bytes(static_cast<const char*>(lpBuffer), nNumberOfBytesToWrite);
    *lpNumberOfBytesWritten = nNumberOfBytesToWrite;
    if (hFile == &fake::outHandle) {
        bytes = bytes.substr(0, machine.stdOutTakes);
        *lpNumberOfBytesWritten = static_cast<DWORD>(bytes.size());
        machine.stdOut += bytes;
        return 1;
    }
    if (hFile == &fake::errHandle) {
        machine.stdErr += bytes;
        return 1;
    }
    fake::Open* open = fake::Find(hFile);
    if (!open || open->kind != fake::Kind::Write) return fake::Fail(ERROR_INVALID_HANDLE);
    bytes = bytes.substr(0, machine.writeTakes);
    *lpNumberOfBytesWritten = static_cast<DWORD>(bytes.size());
    machine.written[open->path] += bytes;
    return 1;
}

BOOL GetFileInformationByHandleEx(HANDLE hFile, FILE_INFO_BY_HANDLE_CLASS FileInformationClass, void* lpFileInformation,
                                  DWORD dwBufferSize) {
    fake::Open* open = fake::Find(hFile);
    if (!open || open->kind != fake::Kind::Read) return fake::Fail(ERROR_INVALID_HANDLE);
    if (open->file.infoError != 0) return fake::Fail(open->file.infoError);
    if (FileInformationClass == FileStandardInfo && dwBufferSize == sizeof(FILE_STANDARD_INFO)) {
        auto* standard = static_cast<FILE_STANDARD_INFO*>(lpFileInformation);
        *standard = FILE_STANDARD_INFO{};
        standard->EndOfFile = static_cast<std::int64_t>(fake::SizeOf(open->file));
        standard->NumberOfLinks = open->file.links;
        return 1;
    }
    if (FileInformationClass == FileAttributeTagInfo && dwBufferSize == sizeof(FILE_ATTRIBUTE_TAG_INFO)) {
        auto* tag = static_cast<FILE_ATTRIBUTE_TAG_INFO*>(lpFileInformation);
        tag->FileAttributes = open->file.attributes;
        tag->ReparseTag = 0;
        return 1;
    }
    ADD_FAILURE() << "GetFileInformationByHandleEx: a class or size the fake does not know";
    return fake::Fail(ERROR_INVALID_PARAMETER);
}

BOOL CloseHandle(HANDLE hObject) {
    fake::Open* open = fake::Find(hObject);
    EXPECT_TRUE(open && open->kind != fake::Kind::Find) << "CloseHandle of a handle not open";
    if (!open || open->kind == fake::Kind::Find) return fake::Fail(ERROR_INVALID_HANDLE);
    fake::handles.erase(hObject);
    --machine.openHandles;
    return 1;
}

HANDLE FindFirstFileExW(const WCHAR* lpFileName, FINDEX_INFO_LEVELS fInfoLevelId, WIN32_FIND_DATAW* lpFindFileData,
                        FINDEX_SEARCH_OPS fSearchOp, void* lpSearchFilter, DWORD dwAdditionalFlags) {
    machine.patterns.emplace_back(lpFileName);
    machine.findArgumentsRight = machine.findArgumentsRight && fInfoLevelId == FindExInfoBasic &&
                                 fSearchOp == FindExSearchNameMatch && lpSearchFilter == nullptr &&
                                 dwAdditionalFlags == FIND_FIRST_EX_LARGE_FETCH;
    if (machine.listError != 0) {
        fake::Fail(machine.listError);
        return INVALID_HANDLE_VALUE;
    }
    if (fake::EntryCount() == 0) {
        fake::Fail(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    fake::FillEntry(0, lpFindFileData);
    fake::Open search{fake::Kind::Find, lpFileName, {}};
    search.next = 1;
    return fake::Opened(std::move(search));
}

BOOL FindNextFileW(HANDLE hFindFile, WIN32_FIND_DATAW* lpFindFileData) {
    fake::Open* open = fake::Find(hFindFile);
    if (!open || open->kind != fake::Kind::Find) return fake::Fail(ERROR_INVALID_HANDLE);
    if (open->next >= fake::EntryCount()) return fake::Fail(ERROR_NO_MORE_FILES);
    fake::FillEntry(open->next++, lpFindFileData);
    return 1;
}

BOOL FindClose(HANDLE hFindFile) {
    fake::Open* open = fake::Find(hFindFile);
    EXPECT_TRUE(open && open->kind == fake::Kind::Find) << "FindClose of a handle not open";
    if (!open || open->kind != fake::Kind::Find) return fake::Fail(ERROR_INVALID_HANDLE);
    fake::handles.erase(hFindFile);
    --machine.openHandles;
    return 1;
}

}  // namespace win
