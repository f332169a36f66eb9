// Every Windows call ics-repair-run makes, with Windows' names, arguments and results in the vocabulary of
// common/WinTypes.h: ApiWin32.cpp forwards each to Windows, and the host tests link a fake in its place.
#pragma once

#include "common/WinTypes.h"

#include <cstdint>

namespace win {

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
void GetSystemTime(SYSTEMTIME* lpSystemTime);
ULONGLONG GetTickCount64();
void Sleep(DWORD dwMilliseconds);
DWORD GetCurrentThreadId();

UINT GetACP();
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, const char* lpMultiByteStr, int cbMultiByte, WCHAR* lpWideCharStr,
                        int cchWideChar);
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, const WCHAR* lpWideCharStr, int cchWideChar, char* lpMultiByteStr,
                        int cbMultiByte, const char* lpDefaultChar, BOOL* lpUsedDefaultChar);

HANDLE GetStdHandle(DWORD nStdHandle);
HANDLE GetCurrentProcess();
BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     HANDLE* lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions);
BOOL SetHandleInformation(HANDLE hObject, DWORD dwMask, DWORD dwFlags);
BOOL CloseHandle(HANDLE hObject);

HANDLE CreateMutexExW(SECURITY_ATTRIBUTES* lpMutexAttributes, const WCHAR* lpName, DWORD dwFlags,
                      DWORD dwDesiredAccess);
BOOL ReleaseMutex(HANDLE hMutex);

BOOL CreatePipe(HANDLE* hReadPipe, HANDLE* hWritePipe, void* lpPipeAttributes, DWORD nSize);
HANDLE CreateFileW(const WCHAR* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void* lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
DWORD GetFileAttributesW(const WCHAR* lpFileName);
// The path as every file call makes it, looking at no file. Its result: the length without the null, or, when
// the buffer is too small, the size with the null; 0 when it failed.
DWORD GetFullPathNameW(const WCHAR* lpFileName, DWORD nBufferLength, WCHAR* lpBuffer, WCHAR** lpFilePart);
// What an anonymous pipe holds, without waiting; fails with ERROR_BROKEN_PIPE once every write end is closed.
BOOL PeekNamedPipe(HANDLE hNamedPipe, void* lpBuffer, DWORD nBufferSize, DWORD* lpBytesRead, DWORD* lpTotalBytesAvail,
                   DWORD* lpBytesLeftThisMessage);
BOOL ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead, void* lpOverlapped);
BOOL WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten,
               void* lpOverlapped);

DWORD GetModuleFileNameW(HMODULE hModule, WCHAR* lpFilename, DWORD nSize);
BOOL CreateProcessW(const WCHAR* lpApplicationName, WCHAR* lpCommandLine, void* lpProcessAttributes,
                    void* lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags, void* lpEnvironment,
                    const WCHAR* lpCurrentDirectory, STARTUPINFOW* lpStartupInfo,
                    PROCESS_INFORMATION* lpProcessInformation);
HANDLE CreateThread(void* lpThreadAttributes, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    void* lpParameter, DWORD dwCreationFlags, DWORD* lpThreadId);
// Ends the synchronous I/O that thread waits in: the call fails with ERROR_OPERATION_ABORTED.
BOOL CancelSynchronousIo(HANDLE hThread);
DWORD ResumeThread(HANDLE hThread);
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);
void AcquireSRWLockExclusive(SRWLOCK* SRWLock);
void ReleaseSRWLockExclusive(SRWLOCK* SRWLock);
// Fails with ERROR_TIMEOUT when its time runs out.
BOOL SleepConditionVariableSRW(CONDITION_VARIABLE* ConditionVariable, SRWLOCK* SRWLock, DWORD dwMilliseconds,
                               DWORD Flags);
void WakeAllConditionVariable(CONDITION_VARIABLE* ConditionVariable);
BOOL GetExitCodeProcess(HANDLE hProcess, DWORD* lpExitCode);
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);

HANDLE CreateJobObjectW(void* lpJobAttributes, const WCHAR* lpName);
BOOL AssignProcessToJobObject(HANDLE hJob, HANDLE hProcess);
BOOL TerminateJobObject(HANDLE hJob, UINT uExitCode);
BOOL SetInformationJobObject(HANDLE hJob, JOBOBJECTINFOCLASS JobObjectInformationClass, void* lpJobObjectInformation,
                             DWORD cbJobObjectInformationLength);
[[noreturn]] void ExitProcess(DWORD uExitCode);

// The registry functions return the error code; they do not set the last error.
LSTATUS RegOpenKeyExW(HKEY hKey, const WCHAR* lpSubKey, DWORD ulOptions, DWORD samDesired, HKEY* phkResult);
LSTATUS RegQueryValueExW(HKEY hKey, const WCHAR* lpValueName, DWORD* lpReserved, DWORD* lpType, std::uint8_t* lpData,
                         DWORD* lpcbData);
LSTATUS RegCloseKey(HKEY hKey);

SC_HANDLE OpenSCManagerW(const WCHAR* lpMachineName, const WCHAR* lpDatabaseName, DWORD dwDesiredAccess);
SC_HANDLE OpenServiceW(SC_HANDLE hSCManager, const WCHAR* lpServiceName, DWORD dwDesiredAccess);
BOOL QueryServiceConfigW(SC_HANDLE hService, QUERY_SERVICE_CONFIGW* lpServiceConfig, DWORD cbBufSize,
                         DWORD* pcbBytesNeeded);
BOOL QueryServiceStatus(SC_HANDLE hService, SERVICE_STATUS* lpServiceStatus);
BOOL CloseServiceHandle(SC_HANDLE hSCObject);

HANDLE RegisterEventSourceW(const WCHAR* lpUNCServerName, const WCHAR* lpSourceName);
BOOL ReportEventW(HANDLE hEventLog, WORD wType, WORD wCategory, DWORD dwEventID, void* lpUserSid, WORD wNumStrings,
                  DWORD dwDataSize, const WCHAR** lpStrings, void* lpRawData);
BOOL DeregisterEventSource(HANDLE hEventLog);

BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT NameType, WCHAR* lpBuffer, DWORD* nSize);
BOOL GetFileInformationByHandle(HANDLE hFile, BY_HANDLE_FILE_INFORMATION* lpFileInformation);

// Succeeds only for a console handle: how a standard handle is told from a file or a pipe.
BOOL GetConsoleMode(HANDLE hConsoleHandle, DWORD* lpMode);
BOOL WriteConsoleW(HANDLE hConsoleOutput, const WCHAR* lpBuffer, DWORD nNumberOfCharsToWrite,
                   DWORD* lpNumberOfCharsWritten, void* lpReserved);
// Adds (Add TRUE) or removes a handler of the console's control signals; it runs on a thread of its own.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE HandlerRoutine, BOOL Add);
BOOL GetCPInfo(UINT CodePage, CPINFO* lpCPInfo);
BOOL InitializeProcThreadAttributeList(void* lpAttributeList, DWORD dwAttributeCount, DWORD dwFlags, SIZE_T* lpSize);
BOOL UpdateProcThreadAttribute(void* lpAttributeList, DWORD dwFlags, DWORD_PTR Attribute, void* lpValue, SIZE_T cbSize,
                               void* lpPreviousValue, SIZE_T* lpReturnSize);
void DeleteProcThreadAttributeList(void* lpAttributeList);
HANDLE CreateEventExW(SECURITY_ATTRIBUTES* lpEventAttributes, const WCHAR* lpName, DWORD dwFlags,
                      DWORD dwDesiredAccess);
HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, const WCHAR* lpName);
BOOL SetEvent(HANDLE hEvent);

// What the two conversions and GetSecurityInfo allocate goes back through LocalFree. GetSecurityInfo returns the
// error code (it does not set the last error); the owner it gives points into the descriptor it allocates.
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(const WCHAR* StringSecurityDescriptor, DWORD StringSDRevision,
                                                          void** SecurityDescriptor, DWORD* SecurityDescriptorSize);
BOOL IsWellKnownSid(void* pSid, WELL_KNOWN_SID_TYPE WellKnownSidType);
BOOL ConvertSidToStringSidW(void* Sid, WCHAR** StringSid);
DWORD GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE ObjectType, SECURITY_INFORMATION SecurityInfo, void** ppsidOwner,
                      void** ppsidGroup, void** ppDacl, void** ppSacl, void** ppSecurityDescriptor);
HLOCAL LocalFree(HLOCAL hMem);

}  // namespace win
