// Forwards each call of the wrapper's seam to Windows. The only file of ics-repair-run that sees <windows.h>.
// The seam's declarations come first: <windows.h> defines its constants as macros.
#include "win/ProcessApi.h"

#include <windows.h>

#include <cstddef>

namespace {

namespace wp = win::process;

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text has the same layout on both sides");
static_assert(sizeof(wp::STARTUPINFOW) == sizeof(::STARTUPINFOW));
static_assert(offsetof(wp::STARTUPINFOW, dwFlags) == offsetof(::STARTUPINFOW, dwFlags));
static_assert(offsetof(wp::STARTUPINFOW, lpReserved2) == offsetof(::STARTUPINFOW, lpReserved2));
static_assert(offsetof(wp::STARTUPINFOW, hStdInput) == offsetof(::STARTUPINFOW, hStdInput));
static_assert(offsetof(wp::STARTUPINFOW, hStdError) == offsetof(::STARTUPINFOW, hStdError));
static_assert(sizeof(wp::PROCESS_INFORMATION) == sizeof(::PROCESS_INFORMATION));
static_assert(offsetof(wp::PROCESS_INFORMATION, dwThreadId) == offsetof(::PROCESS_INFORMATION, dwThreadId));
static_assert(sizeof(wp::SYSTEMTIME) == sizeof(::SYSTEMTIME));
static_assert(offsetof(wp::SYSTEMTIME, wMilliseconds) == offsetof(::SYSTEMTIME, wMilliseconds));

LPCWSTR W(const wp::WCHAR* text) {
    return reinterpret_cast<LPCWSTR>(text);
}
LPWSTR W(wp::WCHAR* text) {
    return reinterpret_cast<LPWSTR>(text);
}
LPDWORD D(wp::DWORD* number) {
    return reinterpret_cast<LPDWORD>(number);
}

}  // namespace

namespace win::process {

DWORD GetLastError() {
    return ::GetLastError();
}

void GetSystemTime(SYSTEMTIME* lpSystemTime) {
    ::GetSystemTime(reinterpret_cast<LPSYSTEMTIME>(lpSystemTime));
}

ULONGLONG GetTickCount64() {
    return ::GetTickCount64();
}

void Sleep(DWORD dwMilliseconds) {
    ::Sleep(dwMilliseconds);
}

BOOL GetComputerNameW(WCHAR* lpBuffer, DWORD* nSize) {
    return ::GetComputerNameW(W(lpBuffer), D(nSize));
}

UINT GetACP() {
    return ::GetACP();
}

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, const char* lpMultiByteStr, int cbMultiByte, WCHAR* lpWideCharStr,
                        int cchWideChar) {
    return ::MultiByteToWideChar(CodePage, dwFlags, lpMultiByteStr, cbMultiByte, W(lpWideCharStr), cchWideChar);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, const WCHAR* lpWideCharStr, int cchWideChar, char* lpMultiByteStr,
                        int cbMultiByte, const char* lpDefaultChar, BOOL* lpUsedDefaultChar) {
    return ::WideCharToMultiByte(CodePage, dwFlags, W(lpWideCharStr), cchWideChar, lpMultiByteStr, cbMultiByte,
                                 lpDefaultChar, lpUsedDefaultChar);
}

HANDLE GetStdHandle(DWORD nStdHandle) {
    return ::GetStdHandle(nStdHandle);
}

HANDLE GetCurrentProcess() {
    return ::GetCurrentProcess();
}

BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     HANDLE* lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions) {
    return ::DuplicateHandle(hSourceProcessHandle, hSourceHandle, hTargetProcessHandle, lpTargetHandle, dwDesiredAccess,
                             bInheritHandle, dwOptions);
}

BOOL SetHandleInformation(HANDLE hObject, DWORD dwMask, DWORD dwFlags) {
    return ::SetHandleInformation(hObject, dwMask, dwFlags);
}

BOOL CloseHandle(HANDLE hObject) {
    return ::CloseHandle(hObject);
}

HANDLE CreateMutexW(void* lpMutexAttributes, BOOL bInitialOwner, const WCHAR* lpName) {
    return ::CreateMutexW(static_cast<LPSECURITY_ATTRIBUTES>(lpMutexAttributes), bInitialOwner, W(lpName));
}

BOOL ReleaseMutex(HANDLE hMutex) {
    return ::ReleaseMutex(hMutex);
}

BOOL CreatePipe(HANDLE* hReadPipe, HANDLE* hWritePipe, void* lpPipeAttributes, DWORD nSize) {
    return ::CreatePipe(hReadPipe, hWritePipe, static_cast<LPSECURITY_ATTRIBUTES>(lpPipeAttributes), nSize);
}

HANDLE CreateFileW(const WCHAR* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void* lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    return ::CreateFileW(W(lpFileName), dwDesiredAccess, dwShareMode,
                         static_cast<LPSECURITY_ATTRIBUTES>(lpSecurityAttributes), dwCreationDisposition,
                         dwFlagsAndAttributes, hTemplateFile);
}

DWORD GetFileAttributesW(const WCHAR* lpFileName) {
    return ::GetFileAttributesW(W(lpFileName));
}

BOOL PeekNamedPipe(HANDLE hNamedPipe, void* lpBuffer, DWORD nBufferSize, DWORD* lpBytesRead, DWORD* lpTotalBytesAvail,
                   DWORD* lpBytesLeftThisMessage) {
    return ::PeekNamedPipe(hNamedPipe, lpBuffer, nBufferSize, D(lpBytesRead), D(lpTotalBytesAvail),
                           D(lpBytesLeftThisMessage));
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

DWORD GetModuleFileNameW(HMODULE hModule, WCHAR* lpFilename, DWORD nSize) {
    return ::GetModuleFileNameW(static_cast<::HMODULE>(hModule), W(lpFilename), nSize);
}

BOOL CreateProcessW(const WCHAR* lpApplicationName, WCHAR* lpCommandLine, void* lpProcessAttributes,
                    void* lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags, void* lpEnvironment,
                    const WCHAR* lpCurrentDirectory, STARTUPINFOW* lpStartupInfo,
                    PROCESS_INFORMATION* lpProcessInformation) {
    return ::CreateProcessW(W(lpApplicationName), W(lpCommandLine),
                            static_cast<LPSECURITY_ATTRIBUTES>(lpProcessAttributes),
                            static_cast<LPSECURITY_ATTRIBUTES>(lpThreadAttributes), bInheritHandles, dwCreationFlags,
                            lpEnvironment, W(lpCurrentDirectory), reinterpret_cast<LPSTARTUPINFOW>(lpStartupInfo),
                            reinterpret_cast<LPPROCESS_INFORMATION>(lpProcessInformation));
}

DWORD ResumeThread(HANDLE hThread) {
    return ::ResumeThread(hThread);
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return ::WaitForSingleObject(hHandle, dwMilliseconds);
}

BOOL GetExitCodeProcess(HANDLE hProcess, DWORD* lpExitCode) {
    return ::GetExitCodeProcess(hProcess, D(lpExitCode));
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
    return ::TerminateProcess(hProcess, uExitCode);
}

HANDLE CreateJobObjectW(void* lpJobAttributes, const WCHAR* lpName) {
    return ::CreateJobObjectW(static_cast<LPSECURITY_ATTRIBUTES>(lpJobAttributes), W(lpName));
}

BOOL AssignProcessToJobObject(HANDLE hJob, HANDLE hProcess) {
    return ::AssignProcessToJobObject(hJob, hProcess);
}

BOOL TerminateJobObject(HANDLE hJob, UINT uExitCode) {
    return ::TerminateJobObject(hJob, uExitCode);
}

void ExitProcess(DWORD uExitCode) {
    ::ExitProcess(uExitCode);
}

}  // namespace win::process
