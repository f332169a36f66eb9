#include "fleet/LogFile.h"

#include "fleet/Encoding.h"
#include "fleet/FleetRun.h"
#include "fleet/Messages.h"
#include "win/ProcessApi.h"
#include "win/ProcessHandles.h"

namespace fleet {

namespace {

using namespace win::process;

UtcTime Now() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

// In UTF-16, so that no character of the name is lost to a code page; empty when Windows cannot say.
std::u16string ComputerName() {
    WCHAR name[256];
    DWORD size = sizeof name / sizeof name[0];
    if (!GetComputerNameW(name, &size)) return {};
    return {name, size};
}

bool EndsInSeparator(const std::u16string& path) {
    return !path.empty() && (path.back() == u'\\' || path.back() == u'/');
}

// The path itself, or COMPUTER.log in the folder it names.
std::u16string LogFileFor(const std::u16string& path, std::u16string_view computerName) {
    if (!EndsInSeparator(path)) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return path;
    }
    std::u16string file = path;
    if (!EndsInSeparator(file)) file += u'\\';
    file += RecordName(computerName);
    file += u".log";
    return file;
}

// Append only: without FILE_WRITE_DATA every write goes to the end of the file as it is at that moment.
// A file briefly held by another program without write sharing is waited for.
HANDLE OpenForAppend(const std::u16string& file) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const HANDLE opened = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (opened != INVALID_HANDLE_VALUE) return opened;
        const DWORD error = GetLastError();
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        if (!held || GetTickCount64() - start >= kLockWaitMs) {
            SayWindowsFailure("cannot open the log file", "CreateFileW", error);
            return INVALID_HANDLE_VALUE;
        }
        Sleep(kLockRetryMs);
    }
}

}  // namespace

void AppendRecord(const std::u16string& logPath, int status, std::string_view report) {
    const std::u16string computerName = ComputerName();
    const std::string record = LogRecord(Now(), Utf16ToUtf8(computerName), status, report);
    const HANDLE opened = OpenForAppend(LogFileFor(logPath, computerName));
    if (opened == INVALID_HANDLE_VALUE) return;
    const unique_handle file(opened);
    DWORD written = 0;
    if (!WriteFile(file.get(), record.data(), static_cast<DWORD>(record.size()), &written, nullptr)) {
        SayWindowsFailure("cannot write the record to the log file", "WriteFile", GetLastError());
    } else if (written != record.size()) {
        SayOnStdErr("cannot write the whole record to the log file (WriteFile wrote " + std::to_string(written) +
                    " of " + std::to_string(record.size()) + " bytes)");
    }
}

}  // namespace fleet
