// Forwards each call of the wrapper's seam to Windows. The only file of ics-repair-run that sees <windows.h>.
// The seam's declarations come first: <windows.h> defines its constants as macros.
#include "wrapper/win/Api.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

// Each value of the seam the wrapper relies on (constants, enumerators, struct sizes and field offsets), named
// once: read before <windows.h> the names are the seam's, read after it Windows' own, and the two must agree.
#define SEAM_VALUES                                                                                                   \
    KEY_QUERY_VALUE, KEY_WOW64_64KEY, SERVICE_QUERY_CONFIG, SERVICE_QUERY_STATUS, SC_MANAGER_CONNECT,                 \
        SERVICE_AUTO_START, SERVICE_DISABLED, SERVICE_START_PENDING, SERVICE_STOP_PENDING, SYNCHRONIZE,               \
        MUTEX_MODIFY_STATE, CREATE_EVENT_MANUAL_RESET, EVENT_MODIFY_STATE, SERVICE_ALL_ACCESS,                        \
        SERVICE_CONTINUE_PENDING, SERVICE_PAUSE_PENDING, SERVICE_PAUSED, DETACHED_PROCESS, CREATE_NEW_PROCESS_GROUP,  \
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE, EXTENDED_STARTUPINFO_PRESENT, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,          \
        ERROR_INVALID_PARAMETER, ERROR_ALREADY_EXISTS, ERROR_INVALID_OWNER, READ_CONTROL, OWNER_SECURITY_INFORMATION, \
        SDDL_REVISION_1, EVENTLOG_ERROR_TYPE, EVENTLOG_WARNING_TYPE, EVENTLOG_INFORMATION_TYPE, FILE_READ_DATA,       \
        FILE_WRITE_DATA, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_ATTRIBUTE_REPARSE_POINT,                           \
        FILE_FLAG_OPEN_REPARSE_POINT, FILE_FLAG_BACKUP_SEMANTICS, ERROR_PATH_NOT_FOUND, CTRL_C_EVENT,                 \
        CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT, WAIT_FAILED, MAX_LEADBYTES,       \
        ERROR_TIMEOUT, JobObjectExtendedLimitInformation, SE_KERNEL_OBJECT, WinLocalSystemSid,                        \
        WinBuiltinAdministratorsSid, ComputerNamePhysicalNetBIOS, sizeof(STARTUPINFOW),                               \
        offsetof(STARTUPINFOW, dwFlags), offsetof(STARTUPINFOW, lpReserved2), offsetof(STARTUPINFOW, hStdInput),      \
        offsetof(STARTUPINFOW, hStdError), sizeof(PROCESS_INFORMATION), offsetof(PROCESS_INFORMATION, dwThreadId),    \
        sizeof(SYSTEMTIME), offsetof(SYSTEMTIME, wMilliseconds), offsetof(SERVICE_STATUS, dwCurrentState),            \
        sizeof(QUERY_SERVICE_CONFIGW), offsetof(QUERY_SERVICE_CONFIGW, dwStartType),                                  \
        offsetof(QUERY_SERVICE_CONFIGW, dwTagId), offsetof(QUERY_SERVICE_CONFIGW, lpDisplayName),                     \
        sizeof(SECURITY_ATTRIBUTES), offsetof(SECURITY_ATTRIBUTES, bInheritHandle), sizeof(STARTUPINFOEXW),           \
        offsetof(STARTUPINFOEXW, lpAttributeList), sizeof(JOBOBJECT_EXTENDED_LIMIT_INFORMATION),                      \
        offsetof(JOBOBJECT_EXTENDED_LIMIT_INFORMATION, BasicLimitInformation.LimitFlags),                             \
        offsetof(JOBOBJECT_EXTENDED_LIMIT_INFORMATION, PeakJobMemoryUsed), sizeof(SRWLOCK),                           \
        sizeof(CONDITION_VARIABLE), sizeof(CPINFO), offsetof(CPINFO, LeadByte), sizeof(BY_HANDLE_FILE_INFORMATION),   \
        offsetof(BY_HANDLE_FILE_INFORMATION, nFileSizeHigh), offsetof(BY_HANDLE_FILE_INFORMATION, nFileIndexLow),     \
        sizeof(OVERLAPPED), offsetof(OVERLAPPED, Offset), offsetof(OVERLAPPED, OffsetHigh),                           \
        offsetof(OVERLAPPED, hEvent)

namespace seam {
using namespace win;
constexpr std::uint64_t kValues[] = {SEAM_VALUES};
}  // namespace seam

#include <windows.h>

#include "common/Win32Casts.h"

#include <aclapi.h>
#include <sddl.h>

namespace {

using namespace win32;

// A failure reduces to (the first entry that differs == the number of entries).
constexpr std::uint64_t kWindowsValues[] = {SEAM_VALUES};
static_assert(std::ranges::mismatch(seam::kValues, kWindowsValues).in1 - seam::kValues == std::ssize(seam::kValues));

}  // namespace

namespace win {

DWORD GetLastError() {
    return ::GetLastError();
}

void SetLastError(DWORD dwErrCode) {
    ::SetLastError(dwErrCode);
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

DWORD GetCurrentThreadId() {
    return ::GetCurrentThreadId();
}

BOOL GetConsoleMode(HANDLE hConsoleHandle, DWORD* lpMode) {
    return ::GetConsoleMode(hConsoleHandle, D(lpMode));
}

BOOL WriteConsoleW(HANDLE hConsoleOutput, const WCHAR* lpBuffer, DWORD nNumberOfCharsToWrite,
                   DWORD* lpNumberOfCharsWritten, void* lpReserved) {
    return ::WriteConsoleW(hConsoleOutput, W(lpBuffer), nNumberOfCharsToWrite, D(lpNumberOfCharsWritten), lpReserved);
}

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE HandlerRoutine, BOOL Add) {
    // The seam's DWORD is 32 bits as Windows' is; only the type's name differs (unsigned int, unsigned long), so
    // Windows calls the handler, and the thread's routine below, as it calls its own.
    return ::SetConsoleCtrlHandler(reinterpret_cast<::PHANDLER_ROUTINE>(HandlerRoutine), Add);
}

BOOL GetCPInfo(UINT CodePage, CPINFO* lpCPInfo) {
    return ::GetCPInfo(CodePage, reinterpret_cast<LPCPINFO>(lpCPInfo));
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

HANDLE CreateMutexExW(SECURITY_ATTRIBUTES* lpMutexAttributes, const WCHAR* lpName, DWORD dwFlags,
                      DWORD dwDesiredAccess) {
    return ::CreateMutexExW(reinterpret_cast<LPSECURITY_ATTRIBUTES>(lpMutexAttributes), W(lpName), dwFlags,
                            dwDesiredAccess);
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

DWORD GetFullPathNameW(const WCHAR* lpFileName, DWORD nBufferLength, WCHAR* lpBuffer, WCHAR** lpFilePart) {
    return ::GetFullPathNameW(W(lpFileName), nBufferLength, W(lpBuffer), reinterpret_cast<LPWSTR*>(lpFilePart));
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

HANDLE CreateThread(void* lpThreadAttributes, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    void* lpParameter, DWORD dwCreationFlags, DWORD* lpThreadId) {
    return ::CreateThread(static_cast<LPSECURITY_ATTRIBUTES>(lpThreadAttributes), dwStackSize,
                          reinterpret_cast<::LPTHREAD_START_ROUTINE>(lpStartAddress), lpParameter, dwCreationFlags,
                          D(lpThreadId));
}

BOOL CancelSynchronousIo(HANDLE hThread) {
    return ::CancelSynchronousIo(hThread);
}

DWORD ResumeThread(HANDLE hThread) {
    return ::ResumeThread(hThread);
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return ::WaitForSingleObject(hHandle, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
    return ::WaitForMultipleObjects(nCount, lpHandles, bWaitAll, dwMilliseconds);
}

void AcquireSRWLockExclusive(SRWLOCK* SRWLock) {
    ::AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(SRWLock));
}

void ReleaseSRWLockExclusive(SRWLOCK* SRWLock) {
    ::ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(SRWLock));
}

BOOL SleepConditionVariableSRW(CONDITION_VARIABLE* ConditionVariable, SRWLOCK* SRWLock, DWORD dwMilliseconds,
                               DWORD Flags) {
    return ::SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(ConditionVariable),
                                       reinterpret_cast<PSRWLOCK>(SRWLock), dwMilliseconds, Flags);
}

void WakeAllConditionVariable(CONDITION_VARIABLE* ConditionVariable) {
    ::WakeAllConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(ConditionVariable));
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

BOOL SetInformationJobObject(HANDLE hJob, JOBOBJECTINFOCLASS JobObjectInformationClass, void* lpJobObjectInformation,
                             DWORD cbJobObjectInformationLength) {
    return ::SetInformationJobObject(hJob, static_cast<::JOBOBJECTINFOCLASS>(JobObjectInformationClass),
                                     lpJobObjectInformation, cbJobObjectInformationLength);
}

void ExitProcess(DWORD uExitCode) {
    ::ExitProcess(uExitCode);
}

LSTATUS RegOpenKeyExW(HKEY hKey, const WCHAR* lpSubKey, DWORD ulOptions, DWORD samDesired, HKEY* phkResult) {
    return ::RegOpenKeyExW(K(hKey), W(lpSubKey), ulOptions, samDesired, reinterpret_cast<::HKEY*>(phkResult));
}

LSTATUS RegQueryValueExW(HKEY hKey, const WCHAR* lpValueName, DWORD* lpReserved, DWORD* lpType, std::uint8_t* lpData,
                         DWORD* lpcbData) {
    return ::RegQueryValueExW(K(hKey), W(lpValueName), D(lpReserved), D(lpType), lpData, D(lpcbData));
}

LSTATUS RegCloseKey(HKEY hKey) {
    return ::RegCloseKey(K(hKey));
}

SC_HANDLE OpenSCManagerW(const WCHAR* lpMachineName, const WCHAR* lpDatabaseName, DWORD dwDesiredAccess) {
    return S(::OpenSCManagerW(W(lpMachineName), W(lpDatabaseName), dwDesiredAccess));
}

SC_HANDLE OpenServiceW(SC_HANDLE hSCManager, const WCHAR* lpServiceName, DWORD dwDesiredAccess) {
    return S(::OpenServiceW(S(hSCManager), W(lpServiceName), dwDesiredAccess));
}

BOOL QueryServiceConfigW(SC_HANDLE hService, QUERY_SERVICE_CONFIGW* lpServiceConfig, DWORD cbBufSize,
                         DWORD* pcbBytesNeeded) {
    return ::QueryServiceConfigW(S(hService), reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(lpServiceConfig), cbBufSize,
                                 D(pcbBytesNeeded));
}

BOOL QueryServiceStatus(SC_HANDLE hService, SERVICE_STATUS* lpServiceStatus) {
    return ::QueryServiceStatus(S(hService), Status(lpServiceStatus));
}

BOOL CloseServiceHandle(SC_HANDLE hSCObject) {
    return ::CloseServiceHandle(S(hSCObject));
}

HANDLE RegisterEventSourceW(const WCHAR* lpUNCServerName, const WCHAR* lpSourceName) {
    return ::RegisterEventSourceW(W(lpUNCServerName), W(lpSourceName));
}

BOOL ReportEventW(HANDLE hEventLog, WORD wType, WORD wCategory, DWORD dwEventID, void* lpUserSid, WORD wNumStrings,
                  DWORD dwDataSize, const WCHAR** lpStrings, void* lpRawData) {
    return ::ReportEventW(hEventLog, wType, wCategory, dwEventID, lpUserSid, wNumStrings, dwDataSize,
                          reinterpret_cast<LPCWSTR*>(lpStrings), lpRawData);
}

BOOL DeregisterEventSource(HANDLE hEventLog) {
    return ::DeregisterEventSource(hEventLog);
}

BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT NameType, WCHAR* lpBuffer, DWORD* nSize) {
    return ::GetComputerNameExW(static_cast<::COMPUTER_NAME_FORMAT>(NameType), W(lpBuffer), D(nSize));
}

BOOL GetFileInformationByHandle(HANDLE hFile, BY_HANDLE_FILE_INFORMATION* lpFileInformation) {
    return ::GetFileInformationByHandle(hFile, reinterpret_cast<LPBY_HANDLE_FILE_INFORMATION>(lpFileInformation));
}

BOOL InitializeProcThreadAttributeList(void* lpAttributeList, DWORD dwAttributeCount, DWORD dwFlags, SIZE_T* lpSize) {
    return ::InitializeProcThreadAttributeList(static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(lpAttributeList),
                                               dwAttributeCount, dwFlags, lpSize);
}

BOOL UpdateProcThreadAttribute(void* lpAttributeList, DWORD dwFlags, DWORD_PTR Attribute, void* lpValue, SIZE_T cbSize,
                               void* lpPreviousValue, SIZE_T* lpReturnSize) {
    return ::UpdateProcThreadAttribute(static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(lpAttributeList), dwFlags, Attribute,
                                       lpValue, cbSize, lpPreviousValue, lpReturnSize);
}

void DeleteProcThreadAttributeList(void* lpAttributeList) {
    ::DeleteProcThreadAttributeList(static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(lpAttributeList));
}

HANDLE CreateEventExW(SECURITY_ATTRIBUTES* lpEventAttributes, const WCHAR* lpName, DWORD dwFlags,
                      DWORD dwDesiredAccess) {
    return ::CreateEventExW(reinterpret_cast<LPSECURITY_ATTRIBUTES>(lpEventAttributes), W(lpName), dwFlags,
                            dwDesiredAccess);
}

BOOL SetEvent(HANDLE hEvent) {
    return ::SetEvent(hEvent);
}

HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, const WCHAR* lpName) {
    return ::OpenEventW(dwDesiredAccess, bInheritHandle, W(lpName));
}

DWORD GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE ObjectType, SECURITY_INFORMATION SecurityInfo, void** ppsidOwner,
                      void** ppsidGroup, void** ppDacl, void** ppSacl, void** ppSecurityDescriptor) {
    return ::GetSecurityInfo(handle, static_cast<::SE_OBJECT_TYPE>(ObjectType), SecurityInfo, ppsidOwner, ppsidGroup,
                             reinterpret_cast<PACL*>(ppDacl), reinterpret_cast<PACL*>(ppSacl), ppSecurityDescriptor);
}

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(const WCHAR* StringSecurityDescriptor, DWORD StringSDRevision,
                                                          void** SecurityDescriptor, DWORD* SecurityDescriptorSize) {
    return ::ConvertStringSecurityDescriptorToSecurityDescriptorW(W(StringSecurityDescriptor), StringSDRevision,
                                                                  SecurityDescriptor, D(SecurityDescriptorSize));
}

BOOL IsWellKnownSid(void* pSid, WELL_KNOWN_SID_TYPE WellKnownSidType) {
    return ::IsWellKnownSid(pSid, static_cast<::WELL_KNOWN_SID_TYPE>(WellKnownSidType));
}

BOOL ConvertSidToStringSidW(void* Sid, WCHAR** StringSid) {
    return ::ConvertSidToStringSidW(Sid, reinterpret_cast<LPWSTR*>(StringSid));
}

HLOCAL LocalFree(HLOCAL hMem) {
    return ::LocalFree(hMem);
}

}  // namespace win
