// The fleet view's only way to Windows: every platform call ics-repair-fleet makes, in the one vocabulary of
// common/WinTypes.h. The Windows build forwards each to the real one (ApiWin32.cpp beside it); the host tests
// link a fake (tests/fake/FakeFleetApi). Names, arguments and results are the Windows ones.
#pragma once

#include "common/WinTypes.h"

namespace win {

DWORD GetLastError();
void GetSystemTime(SYSTEMTIME* lpSystemTime);

// Standard handles: a console is told from a file or a pipe by GetConsoleMode, which succeeds only for one
HANDLE GetStdHandle(DWORD nStdHandle);
BOOL GetConsoleMode(HANDLE hConsoleHandle, DWORD* lpMode);
BOOL WriteConsoleW(HANDLE hConsoleOutput, const WCHAR* lpBuffer, DWORD nNumberOfCharsToWrite,
                   DWORD* lpNumberOfCharsWritten, void* lpReserved);

// Files
HANDLE CreateFileW(const WCHAR* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void* lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead, void* lpOverlapped);
BOOL WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten,
               void* lpOverlapped);
// Only FileStandardInfo (FILE_STANDARD_INFO) and FileAttributeTagInfo (FILE_ATTRIBUTE_TAG_INFO).
BOOL GetFileInformationByHandleEx(HANDLE hFile, FILE_INFO_BY_HANDLE_CLASS FileInformationClass, void* lpFileInformation,
                                  DWORD dwBufferSize);
BOOL CloseHandle(HANDLE hObject);

// A folder's entries: fInfoLevelId FindExInfoBasic (no short names), fSearchOp FindExSearchNameMatch,
// dwAdditionalFlags FIND_FIRST_EX_LARGE_FETCH (a larger buffer for each query of the folder).
HANDLE FindFirstFileExW(const WCHAR* lpFileName, FINDEX_INFO_LEVELS fInfoLevelId, WIN32_FIND_DATAW* lpFindFileData,
                        FINDEX_SEARCH_OPS fSearchOp, void* lpSearchFilter, DWORD dwAdditionalFlags);
BOOL FindNextFileW(HANDLE hFindFile, WIN32_FIND_DATAW* lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

}  // namespace win
