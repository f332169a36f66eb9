// The wrapper's only way to Windows: every platform call ics-repair-run makes, with its own small types.
// The Windows build forwards each function to the real one (ProcessApiWin32.cpp, linked into the wrapper
// only, so the tool's imports stay as they are); the host tests link a fake. Names, argument order and
// results are the Windows ones, so callers read like plain Win32 code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win::process {

using BOOL = int;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using LSTATUS = LONG;
using ULONGLONG = std::uint64_t;
using WCHAR = char16_t;
using HANDLE = void*;
using HMODULE = void*;
using UINT = unsigned int;
using HKEY = struct RegistryKeyTag*;
using SC_HANDLE = struct ServiceHandleTag*;

struct STARTUPINFOW {
    DWORD cb;
    WCHAR* lpReserved;
    WCHAR* lpDesktop;
    WCHAR* lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    std::uint8_t* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};

struct QUERY_SERVICE_CONFIGW {
    DWORD dwServiceType;
    DWORD dwStartType;
    DWORD dwErrorControl;
    WCHAR* lpBinaryPathName;
    WCHAR* lpLoadOrderGroup;
    DWORD dwTagId;
    WCHAR* lpDependencies;
    WCHAR* lpServiceStartName;
    WCHAR* lpDisplayName;
};

// Error codes
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;

// Standard handles
constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

// Handles and processes
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;
constexpr DWORD HANDLE_FLAG_INHERIT = 0x1;
constexpr DWORD STARTF_USESTDHANDLES = 0x100;
constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;

// Files
constexpr DWORD FILE_APPEND_DATA = 0x0004;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Code pages
constexpr UINT CP_UTF8 = 65001;

// Registry: the predefined key as Windows defines it (a LONG, sign-extended), read-only access, the
// 64-bit view, value types
inline HKEY const HKEY_LOCAL_MACHINE =
    reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<std::int32_t>(0x80000002u)));
constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_WOW64_64KEY = 0x0100;
constexpr DWORD REG_DWORD = 4;

// Service Control Manager: read-only access, start types, states
constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
// What the tool asks for when it starts the service: no read, only an open that tells whether it could.
constexpr DWORD SERVICE_ALL_ACCESS = 0x000F01FF;
constexpr DWORD SERVICE_BOOT_START = 0;
constexpr DWORD SERVICE_SYSTEM_START = 1;
constexpr DWORD SERVICE_AUTO_START = 2;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_DISABLED = 4;
constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
constexpr DWORD SERVICE_PAUSE_PENDING = 6;
constexpr DWORD SERVICE_PAUSED = 7;

// Errors, time
DWORD GetLastError();
void GetSystemTime(SYSTEMTIME* lpSystemTime);
// The clock of the wrapper's own waits: milliseconds since boot, and a pause.
ULONGLONG GetTickCount64();
void Sleep(DWORD dwMilliseconds);

// Text: the ANSI code page, and conversions between code pages and UTF-16
UINT GetACP();
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, const char* lpMultiByteStr, int cbMultiByte, WCHAR* lpWideCharStr,
                        int cchWideChar);
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, const WCHAR* lpWideCharStr, int cchWideChar, char* lpMultiByteStr,
                        int cbMultiByte, const char* lpDefaultChar, BOOL* lpUsedDefaultChar);

// Handles
HANDLE GetStdHandle(DWORD nStdHandle);
HANDLE GetCurrentProcess();
BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     HANDLE* lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions);
BOOL SetHandleInformation(HANDLE hObject, DWORD dwMask, DWORD dwFlags);
BOOL CloseHandle(HANDLE hObject);

// The machine-wide lock of a run, with a security descriptor of its own
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
HANDLE CreateMutexExW(SECURITY_ATTRIBUTES* lpMutexAttributes, const WCHAR* lpName, DWORD dwFlags,
                      DWORD dwDesiredAccess);
BOOL ReleaseMutex(HANDLE hMutex);

// Pipes, files
BOOL CreatePipe(HANDLE* hReadPipe, HANDLE* hWritePipe, void* lpPipeAttributes, DWORD nSize);
HANDLE CreateFileW(const WCHAR* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void* lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
DWORD GetFileAttributesW(const WCHAR* lpFileName);
// What an anonymous pipe holds, without waiting; fails with ERROR_BROKEN_PIPE once every write end is closed.
BOOL PeekNamedPipe(HANDLE hNamedPipe, void* lpBuffer, DWORD nBufferSize, DWORD* lpBytesRead, DWORD* lpTotalBytesAvail,
                   DWORD* lpBytesLeftThisMessage);
BOOL ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead, void* lpOverlapped);
BOOL WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten,
               void* lpOverlapped);

// Modules and processes
DWORD GetModuleFileNameW(HMODULE hModule, WCHAR* lpFilename, DWORD nSize);
BOOL CreateProcessW(const WCHAR* lpApplicationName, WCHAR* lpCommandLine, void* lpProcessAttributes,
                    void* lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags, void* lpEnvironment,
                    const WCHAR* lpCurrentDirectory, STARTUPINFOW* lpStartupInfo,
                    PROCESS_INFORMATION* lpProcessInformation);
DWORD ResumeThread(HANDLE hThread);
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
BOOL GetExitCodeProcess(HANDLE hProcess, DWORD* lpExitCode);
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);

// Job objects: the tool and every process it starts, ended as one
HANDLE CreateJobObjectW(void* lpJobAttributes, const WCHAR* lpName);
BOOL AssignProcessToJobObject(HANDLE hJob, HANDLE hProcess);
BOOL TerminateJobObject(HANDLE hJob, UINT uExitCode);
[[noreturn]] void ExitProcess(DWORD uExitCode);

// Registry reads (the registry functions return the error code; they do not set the last error)
LSTATUS RegOpenKeyExW(HKEY hKey, const WCHAR* lpSubKey, DWORD ulOptions, DWORD samDesired, HKEY* phkResult);
LSTATUS RegQueryValueExW(HKEY hKey, const WCHAR* lpValueName, DWORD* lpReserved, DWORD* lpType, std::uint8_t* lpData,
                         DWORD* lpcbData);
LSTATUS RegCloseKey(HKEY hKey);

// Service reads
SC_HANDLE OpenSCManagerW(const WCHAR* lpMachineName, const WCHAR* lpDatabaseName, DWORD dwDesiredAccess);
SC_HANDLE OpenServiceW(SC_HANDLE hSCManager, const WCHAR* lpServiceName, DWORD dwDesiredAccess);
BOOL QueryServiceConfigW(SC_HANDLE hService, QUERY_SERVICE_CONFIGW* lpServiceConfig, DWORD cbBufSize,
                         DWORD* pcbBytesNeeded);
BOOL QueryServiceStatus(SC_HANDLE hService, SERVICE_STATUS* lpServiceStatus);
BOOL CloseServiceHandle(SC_HANDLE hSCObject);

// The event log: a run's one event in the Application log, under a source named by the machine's set-up
constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;
HANDLE RegisterEventSourceW(const WCHAR* lpUNCServerName, const WCHAR* lpSourceName);
BOOL ReportEventW(HANDLE hEventLog, WORD wType, WORD wCategory, DWORD dwEventID, void* lpUserSid, WORD wNumStrings,
                  DWORD dwDataSize, const WCHAR** lpStrings, void* lpRawData);
BOOL DeregisterEventSource(HANDLE hEventLog);

// The log: the machine's own name, a look at what was opened (a link is refused), the last bytes of the
// log, the share mode that keeps the log folder in place while the record is written
enum COMPUTER_NAME_FORMAT { ComputerNamePhysicalNetBIOS = 4 };
BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT NameType, WCHAR* lpBuffer, DWORD* nSize);
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};
BOOL GetFileInformationByHandle(HANDLE hFile, BY_HANDLE_FILE_INFORMATION* lpFileInformation);
// A read at an offset of a handle opened without FILE_FLAG_OVERLAPPED: ReadFile with Offset and OffsetHigh
// set, hEvent null; it completes before ReadFile returns.
struct OVERLAPPED {
    std::uintptr_t Internal;
    std::uintptr_t InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
constexpr DWORD FILE_READ_DATA = 0x0001;
constexpr DWORD FILE_WRITE_DATA = 0x0002;
constexpr DWORD FILE_READ_ATTRIBUTES = 0x0080;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x0400;
constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;

// The tool's start: an extended startup record whose attribute list names the only handles the tool
// inherits, and the marker it holds for as long as it runs (a named event that nobody ever signals)
using SIZE_T = std::size_t;
using DWORD_PTR = std::uintptr_t;
struct STARTUPINFOEXW {
    STARTUPINFOW StartupInfo;
    void* lpAttributeList;
};
constexpr DWORD DETACHED_PROCESS = 0x00000008;
// The input code page of this process's console; 0 when it has none.
UINT GetConsoleCP();
constexpr DWORD EXTENDED_STARTUPINFO_PRESENT = 0x00080000;
constexpr DWORD_PTR PROC_THREAD_ATTRIBUTE_HANDLE_LIST = 0x00020002;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
BOOL InitializeProcThreadAttributeList(void* lpAttributeList, DWORD dwAttributeCount, DWORD dwFlags, SIZE_T* lpSize);
BOOL UpdateProcThreadAttribute(void* lpAttributeList, DWORD dwFlags, DWORD_PTR Attribute, void* lpValue, SIZE_T cbSize,
                               void* lpPreviousValue, SIZE_T* lpReturnSize);
void DeleteProcThreadAttributeList(void* lpAttributeList);
HANDLE CreateEventExW(SECURITY_ATTRIBUTES* lpEventAttributes, const WCHAR* lpName, DWORD dwFlags,
                      DWORD dwDesiredAccess);
HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, const WCHAR* lpName);

}  // namespace win::process
