#include "fleet/LogFile.h"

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

// In the ANSI code page, as the tool's report on a pipe, so that a record is in one encoding.
std::string ComputerName() {
    char name[256];
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size)) return {};
    return {name, size};
}

}  // namespace

void AppendRecord(const std::u16string& logPath, int status, std::string_view report) {
    const std::string record = LogRecord(Now(), ComputerName(), status, report);
    // Append only: without FILE_WRITE_DATA every write goes to the end of the file as it is at that moment.
    const HANDLE opened = CreateFileW(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        SayWindowsFailure("cannot open the log file", "CreateFileW", GetLastError());
        return;
    }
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
