#include "wrapper/report/LogFile.h"

#include <algorithm>
#include <atomic>

#include "wrapper/base/Encoding.h"
#include "wrapper/base/Status.h"
#include "wrapper/base/StdErr.h"
#include "wrapper/report/LogPath.h"
#include "wrapper/report/Record.h"
#include "wrapper/report/Texts.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

namespace {

using namespace win;

// A file held by another program (a reader, a backup) is tried again so often, so long; the last fifteenth
// of the thread's wait follows the cancel.
constexpr DWORD kLockRetryMs = 250;
constexpr DWORD kLockWaitMs = 10'000;
constexpr DWORD kLogCancelParts = 15;
static_assert(kLockWaitMs < kLogAnswerMs - kLogAnswerMs / kLogCancelParts, "a held file's retries fit in the wait");
constexpr DWORD kShareAllButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A computer's name, or "name-unreadable-" and its MachineGuid, which no NetBIOS name (15 characters) equals.
using ComputerText = FixedText<char16_t, 320>;

void ComputerName(ComputerText& name) {
    DWORD size = 256;
    const BOOL named = GetComputerNameExW(ComputerNamePhysicalNetBIOS, name.Data(), &size);
    if (named && size > 0) {
        name.resize(size);
        return;
    }
    // Wine gives an empty name where the registry holds one: invalid data.
    Say({texts::kReportNoComputerName, "GetComputerNameExW", named ? ERROR_INVALID_DATA : GetLastError()});
    name = texts::kReportUnnamed;
    HKEY opened = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Cryptography", 0,
                                   KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened);
    const unique_hkey key(opened);
    DWORD type = 0;
    WCHAR guid[40];  // a GUID's 36 characters and more
    size = sizeof guid;
    auto* const data = reinterpret_cast<std::uint8_t*>(guid);
    if (key) status = RegQueryValueExW(key.get(), u"MachineGuid", nullptr, &type, data, &size);
    if (status == ERROR_SUCCESS && type == REG_SZ) {
        // The registry keeps a string with its null or without.
        const std::u16string_view value(guid, size / sizeof guid[0]);
        name += u'-';
        name += value.substr(0, value.find(u'\0'));
        return;
    }
    const DWORD error = status == ERROR_SUCCESS ? ERROR_INVALID_DATA : static_cast<DWORD>(status);
    Say({texts::kReportNoMachineGuid, key ? "RegQueryValueExW" : "RegOpenKeyExW", error});
}

// A thread the run gave up makes no further call: CancelSynchronousIo ends only the call in progress. One
// record per process: the job is static, and a thread given up keeps it for as long as the process lives.
struct LogJob {
    LogPath path;
    ComputerText computerName;
    RecordLine record;
    LogWrite written;
    std::atomic<bool> givenUp{false};
};
LogJob job;

// What was opened, as Windows says it: no failure when it is no reparse point.
LogWrite LookAt(HANDLE handle, std::string_view cannotLook, std::string_view isLink,
                BY_HANDLE_FILE_INFORMATION& information) {
    if (job.givenUp || !GetFileInformationByHandle(handle, &information)) {
        return {Failure{cannotLook, "GetFileInformationByHandle", GetLastError()}};
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return {};
    return {Failure{isLink}, texts::kReportRefusedLink};
}

// Without FILE_WRITE_DATA every write goes to the end of the file as it is then; `readable` where the log's
// security also grants a read.
Result<unique_file> OpenForAppend(const char16_t* file, bool& readable) {
    constexpr DWORD kAppend = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    for (const ULONGLONG start = GetTickCount64();; Sleep(kLockRetryMs)) {
        DWORD error = 0;
        for (const DWORD access : {kAppend | FILE_READ_DATA, kAppend}) {
            if (job.givenUp) return Failure{};
            unique_file opened(CreateFileW(file, access, kShareAllButDelete, nullptr, OPEN_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            readable = access != kAppend;
            if (opened) return opened;
            if ((error = GetLastError()) != ERROR_ACCESS_DENIED) break;
        }
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        if (!held || GetTickCount64() - start >= kLockWaitMs) {
            return Failure{texts::kReportCannotOpenFile, "CreateFileW", error};
        }
    }
}

// ReadFile sets count to 0 before it reads: a read that fails adds no line end.
LogWrite WriteTo(HANDLE file, bool readable) {
    BY_HANDLE_FILE_INFORMATION looked{};
    LogWrite ended = LookAt(file, texts::kReportCannotLookAtFile, texts::kReportFileIsLink, looked);
    if (ended.failure) return ended;
    if (looked.nNumberOfLinks > 1) return {Failure{texts::kReportFileHasLinks}, texts::kReportRefusedHardLink};
    const std::uint64_t end = (std::uint64_t{looked.nFileSizeHigh} << 32 | looked.nFileSizeLow) - 1;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(end);
    at.OffsetHigh = static_cast<DWORD>(end >> 32);
    char last = '\n';
    DWORD count = 0;
    if (readable && end != ~std::uint64_t{0} && !job.givenUp) ReadFile(file, &last, 1, &count, &at);
    // Room for the line end before the longest record.
    FixedText<char, RecordLine::kCapacity + 2> bytes = last == '\n' || count != 1 ? "" : last == '\r' ? "\n" : "\r\n";
    bytes += job.record;
    if (job.givenUp || !WriteFile(file, bytes.c_str(), static_cast<DWORD>(bytes.size()), &count, nullptr)) {
        return LogWrite{Failure{texts::kReportCannotWrite, "WriteFile", GetLastError()}};
    }
    if (count == bytes.size()) return {};
    Failure whole{texts::kReportCannotWriteWhole};
    whole.what += " (WriteFile wrote ";
    whole.what.AppendNumber(count);
    whole.what += " of ";
    whole.what.AppendNumber(bytes.size());
    whole.what += " bytes)";
    return LogWrite{whole};
}

// From the folder test to the write; the folder is held until the write is done, and looked at again once
// the file is open: an empty or a missing folder may have become a junction meanwhile.
LogWrite WriteRecord() {
    if (job.givenUp) return LogWrite{Failure{}};
    const LogTarget target = TargetFor(job.path, job.computerName);
    unique_file folder;
    const auto folderNoLink = [&](bool mayBeMissing) -> LogWrite {
        if (target.folder == nullptr) return {};
        // The folder itself, not what a junction there points to. A folder not there is the file's open to say.
        if (!folder && !job.givenUp) {
            folder.reset(CreateFileW(target.folder, FILE_READ_ATTRIBUTES, kShareAllButDelete, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            const DWORD error = GetLastError();
            if (!folder && mayBeMissing && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) return {};
            if (!folder) return LogWrite{Failure{texts::kReportCannotOpenFolder, "CreateFileW", error}};
        }
        BY_HANDLE_FILE_INFORMATION looked{};
        return LookAt(folder.get(), texts::kReportCannotLookAtFolder, texts::kReportFolderIsLink, looked);
    };
    if (LogWrite ended = folderNoLink(true); ended.failure) return ended;
    bool readable = false;
    const Result<unique_file> log = OpenForAppend(target.file, readable);
    if (!log) return LogWrite{log.failure()};
    if (LogWrite ended = folderNoLink(false); ended.failure) return ended;
    return WriteTo(log->get(), readable);
}

// The job on its own thread, waited for at most kLogAnswerMs of what the end has left; a cancelled call fails
// with ERROR_OPERATION_ABORTED.
LogWrite WriteOnItsThread(EndClock& end) {
    const LPTHREAD_START_ROUTINE run = [](void*) -> DWORD {
        job.written = WriteRecord();
        return 0;
    };
    const unique_handle thread(CreateThread(nullptr, 0, run, nullptr, 0, nullptr));
    // Without a thread the calls run here, unbounded: a record late is better than none.
    if (!thread) return WriteRecord();
    const DWORD answerMs = std::min<DWORD>(end.LeftMs(), kLogAnswerMs);
    const DWORD cancelMs = kLogAnswerMs / kLogCancelParts;
    const DWORD waited = end.Wait(thread.get(), kLogAnswerMs - cancelMs, kLogCancelParts - 1, kLogCancelParts);
    if (waited == WAIT_OBJECT_0) return job.written;
    Failure failure{texts::kReportNoAnswer};
    failure.what += ' ';
    failure.what.AppendNumber((answerMs + 999) / 1000);
    failure.what += " s";
    if (waited != WAIT_TIMEOUT) failure = {texts::kReportCannotWaitForLog, "WaitForMultipleObjects", GetLastError()};
    CancelSynchronousIo(thread.get());
    if (end.Wait(thread.get(), cancelMs) != WAIT_OBJECT_0) {
        job.givenUp = true;
        return LogWrite{failure};
    }
    // A call may complete before its cancel takes effect: the thread's own end then stands.
    return !job.written.failure || !job.written.refused.empty() ? job.written : LogWrite{failure};
}

}  // namespace

LogWrite AppendRecord(std::u16string_view logPath, int status, std::string_view report, EndClock& end) {
    job.written = {};
    job.givenUp = false;
    ComputerName(job.computerName);
    SYSTEMTIME now{};
    GetSystemTime(&now);
    const UtcTime time{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    job.record = LogRecord(time, Utf16ToUtf8(job.computerName), status, report);
    const Result<LogPath> path = ResolveLogPath(logPath);
    if (!path) return LogWrite{path.failure()};
    job.path = *path;
    const Result<HeldMutex> lock = TakeLogLock(end, kLogLockWaitMs, kRecordMs);
    // Said here, on this thread, before anything the log's calls may say.
    if (!lock) Say(lock.failure());
    return WriteOnItsThread(end);
}

Outcome AfterRecord(const Outcome& outcome, const LogWrite& write) {
    if (!write.failure) return outcome;
    if (write.refused.empty()) {
        Outcome noted = outcome;
        noted.text += texts::kReportNotRecorded.substr(outcome.text.empty() ? 2 : 0);
        noted.text += Describe(*write.failure);
        return noted;
    }
    // A log refused: the record went nowhere, so the run is no answer (/check still reports no event).
    const RunEvent event = outcome.event == RunEvent::None ? RunEvent::None : RunEvent::NoAnswer;
    Outcome refused{kNoReport, event, write.refused};
    refused.text += outcome.text;
    return refused;
}

}  // namespace wrapper
