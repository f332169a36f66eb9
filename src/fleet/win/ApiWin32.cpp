// Forwards each call of the fleet view's seam to Windows. The only file of ics-repair-fleet that sees
// <windows.h>. The seam's declarations come first: <windows.h> defines its constants as macros.
#include "fleet/win/Api.h"

// The seam's values whose names <windows.h> takes for macros, kept under other names to compare with them.
namespace seam_fleet {
constexpr win::DWORD kMaxPath = win::MAX_PATH;
constexpr win::DWORD kLargeFetch = win::FIND_FIRST_EX_LARGE_FETCH;
constexpr win::DWORD kGenericRead = win::GENERIC_READ;
constexpr win::DWORD kGenericWrite = win::GENERIC_WRITE;
constexpr win::DWORD kShareModes = win::FILE_SHARE_READ | win::FILE_SHARE_WRITE << 4 | win::FILE_SHARE_DELETE << 8;
constexpr win::DWORD kCreateAlways = win::CREATE_ALWAYS;
constexpr win::DWORD kOpenExisting = win::OPEN_EXISTING;
constexpr win::DWORD kSequentialScan = win::FILE_FLAG_SEQUENTIAL_SCAN;
constexpr win::DWORD kOpenReparsePoint = win::FILE_FLAG_OPEN_REPARSE_POINT;
constexpr win::DWORD kAttributes =
    win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_REPARSE_POINT << 1 | win::FILE_ATTRIBUTE_NORMAL << 2;
constexpr win::DWORD kErrors = win::ERROR_FILE_NOT_FOUND | win::ERROR_NO_MORE_FILES << 8 |
                               win::ERROR_NETNAME_DELETED << 16 | win::ERROR_NOT_ENOUGH_MEMORY << 24;
constexpr win::DWORD kStdHandles = win::STD_OUTPUT_HANDLE ^ win::STD_ERROR_HANDLE << 4;
}  // namespace seam_fleet

#include <windows.h>

#include <cstddef>

#include "common/Win32Casts.h"

namespace {

static_assert(seam_fleet::kMaxPath == MAX_PATH && seam_fleet::kLargeFetch == FIND_FIRST_EX_LARGE_FETCH);
static_assert(seam_fleet::kGenericRead == GENERIC_READ && seam_fleet::kGenericWrite == GENERIC_WRITE);
static_assert(seam_fleet::kShareModes == (FILE_SHARE_READ | FILE_SHARE_WRITE << 4 | FILE_SHARE_DELETE << 8));
static_assert(seam_fleet::kCreateAlways == CREATE_ALWAYS && seam_fleet::kOpenExisting == OPEN_EXISTING);
static_assert(seam_fleet::kSequentialScan == FILE_FLAG_SEQUENTIAL_SCAN &&
              seam_fleet::kOpenReparsePoint == FILE_FLAG_OPEN_REPARSE_POINT);
static_assert(seam_fleet::kAttributes ==
              (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT << 1 | FILE_ATTRIBUTE_NORMAL << 2));
static_assert(seam_fleet::kErrors == (ERROR_FILE_NOT_FOUND | ERROR_NO_MORE_FILES << 8 | ERROR_NETNAME_DELETED << 16 |
                                      ERROR_NOT_ENOUGH_MEMORY << 24));
static_assert(seam_fleet::kStdHandles == (STD_OUTPUT_HANDLE ^ STD_ERROR_HANDLE << 4));
static_assert(static_cast<int>(win::FindExInfoBasic) == static_cast<int>(::FindExInfoBasic));
static_assert(static_cast<int>(win::FindExSearchNameMatch) == static_cast<int>(::FindExSearchNameMatch));
static_assert(sizeof(win::WIN32_FIND_DATAW) == sizeof(::WIN32_FIND_DATAW));
static_assert(offsetof(win::WIN32_FIND_DATAW, nFileSizeLow) == offsetof(::WIN32_FIND_DATAW, nFileSizeLow));
static_assert(offsetof(win::WIN32_FIND_DATAW, cFileName) == offsetof(::WIN32_FIND_DATAW, cFileName));
static_assert(offsetof(win::WIN32_FIND_DATAW, cAlternateFileName) == offsetof(::WIN32_FIND_DATAW, cAlternateFileName));
static_assert(static_cast<int>(win::FileStandardInfo) == static_cast<int>(::FileStandardInfo));
static_assert(static_cast<int>(win::FileAttributeTagInfo) == static_cast<int>(::FileAttributeTagInfo));
static_assert(sizeof(win::FILE_STANDARD_INFO) == sizeof(::FILE_STANDARD_INFO));
static_assert(offsetof(win::FILE_STANDARD_INFO, NumberOfLinks) == offsetof(::FILE_STANDARD_INFO, NumberOfLinks));
static_assert(offsetof(win::FILE_STANDARD_INFO, Directory) == offsetof(::FILE_STANDARD_INFO, Directory));
static_assert(sizeof(win::FILE_ATTRIBUTE_TAG_INFO) == sizeof(::FILE_ATTRIBUTE_TAG_INFO));
static_assert(sizeof(win::SYSTEMTIME) == sizeof(::SYSTEMTIME));

}  // namespace

namespace win {

using namespace win32;

DWORD GetLastError() {
    return ::GetLastError();
}

void GetSystemTime(SYSTEMTIME* lpSystemTime) {
    ::GetSystemTime(reinterpret_cast<LPSYSTEMTIME>(lpSystemTime));
}

HANDLE GetStdHandle(DWORD nStdHandle) {
    return ::GetStdHandle(nStdHandle);
}

BOOL GetConsoleMode(HANDLE hConsoleHandle, DWORD* lpMode) {
    return ::GetConsoleMode(hConsoleHandle, D(lpMode));
}

BOOL WriteConsoleW(HANDLE hConsoleOutput, const WCHAR* lpBuffer, DWORD nNumberOfCharsToWrite,
                   DWORD* lpNumberOfCharsWritten, void* lpReserved) {
    return ::WriteConsoleW(hConsoleOutput, W(lpBuffer), nNumberOfCharsToWrite, D(lpNumberOfCharsWritten), lpReserved);
}

HANDLE CreateFileW(const WCHAR* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void* lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    return ::CreateFileW(W(lpFileName), dwDesiredAccess, dwShareMode,
                         static_cast<LPSECURITY_ATTRIBUTES>(lpSecurityAttributes), dwCreationDisposition,
                         dwFlagsAndAttributes, hTemplateFile);
}

BOOL ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              void* lpOverlapped) {
    return ::ReadFile(hFile, lpBuffer, nNumberOfBytesToRead, D(lpNumberOfBytesRead),
                      static_cast<LPOVERLAPPED>(lpOverlapped));
}

BOOL WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten,
               void* lpOverlapped) {
    return ::WriteFile(hFile, lpBuffer, nNumberOfBytesToWrite, D(lpNumberOfBytesWritten),
                       static_cast<LPOVERLAPPED>(lpOverlapped));
}

BOOL GetFileInformationByHandleEx(HANDLE hFile, FILE_INFO_BY_HANDLE_CLASS FileInformationClass, void* lpFileInformation,
                                  DWORD dwBufferSize) {
    return ::GetFileInformationByHandleEx(hFile, static_cast<::FILE_INFO_BY_HANDLE_CLASS>(FileInformationClass),
                                          lpFileInformation, dwBufferSize);
}

BOOL CloseHandle(HANDLE hObject) {
    return ::CloseHandle(hObject);
}

HANDLE FindFirstFileExW(const WCHAR* lpFileName, FINDEX_INFO_LEVELS fInfoLevelId, WIN32_FIND_DATAW* lpFindFileData,
                        FINDEX_SEARCH_OPS fSearchOp, void* lpSearchFilter, DWORD dwAdditionalFlags) {
    return ::FindFirstFileExW(W(lpFileName), static_cast<::FINDEX_INFO_LEVELS>(fInfoLevelId), lpFindFileData,
                              static_cast<::FINDEX_SEARCH_OPS>(fSearchOp), lpSearchFilter, dwAdditionalFlags);
}

BOOL FindNextFileW(HANDLE hFindFile, WIN32_FIND_DATAW* lpFindFileData) {
    return ::FindNextFileW(hFindFile, reinterpret_cast<LPWIN32_FIND_DATAW>(lpFindFileData));
}

BOOL FindClose(HANDLE hFindFile) {
    return ::FindClose(hFindFile);
}

}  // namespace win
