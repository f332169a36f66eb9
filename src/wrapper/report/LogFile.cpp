#include "wrapper/report/LogFile.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "wrapper/base/Budget.h"
#include "wrapper/base/Encoding.h"
#include "wrapper/base/Status.h"
#include "wrapper/base/StdErr.h"
#include "wrapper/report/LogPath.h"
#include "wrapper/report/Record.h"
#include "wrapper/report/Texts.h"
#include "wrapper/win/Api.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

namespace {

using namespace win;

static_assert(kRecordMs < kRecordReserveMs, "the record's end fits in the run's reserve");

constexpr DWORD kShareAllButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

UtcTime Now() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

// A machine whose name Windows cannot give goes by its MachineGuid, which no NetBIOS name (15 characters at
// most) can equal: such machines never share a file.
std::u16string MachineGuidName() {
    HKEY opened = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Cryptography", 0,
                                   KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened);
    const unique_hkey key(opened);
    WCHAR guid[40]{};  // zeroed: the registry may store a string without its null
    DWORD size = sizeof guid - sizeof guid[0];
    DWORD type = 0;
    if (key)
        status =
            RegQueryValueExW(key.get(), u"MachineGuid", nullptr, &type, reinterpret_cast<std::uint8_t*>(guid), &size);
    if (key && status == ERROR_SUCCESS && type == REG_SZ) return std::u16string(texts::kReportUnnamed) + u'-' + guid;
    const DWORD error = status == ERROR_SUCCESS ? ERROR_INVALID_DATA : static_cast<DWORD>(status);
    Say({std::string(texts::kReportNoMachineGuid), key ? "RegQueryValueExW" : "RegOpenKeyExW", error});
    return std::u16string(texts::kReportUnnamed);
}

// The machine's own name, not a cluster's virtual one, so that the nodes of a cluster never share a file.
std::u16string ComputerName() {
    WCHAR name[256];
    DWORD size = sizeof name / sizeof name[0];
    const BOOL named = GetComputerNameExW(ComputerNamePhysicalNetBIOS, name, &size);
    if (named && size > 0) return {name, size};
    // Wine gives an empty name where the registry holds one.
    Say(named ? Failure{std::string(texts::kReportEmptyComputerName)}
              : Failure{std::string(texts::kReportNoComputerName), "GetComputerNameExW", GetLastError()});
    return MachineGuidName();
}

LogWrite Refused(std::string_view line, LogRefusal refusal) {
    return {Failure{std::string(line)}, refusal};
}

// A thread the run gave up makes no further call: CancelSynchronousIo ends only the call in progress, and a
// record written after the run said "not recorded" (and released the log's lock) would belie it.
struct LogJob {
    LogPath path;
    std::u16string computerName;
    std::string record;
    LogWrite written;
    std::atomic<bool> givenUp{false};
};

Failure NoAnswer(DWORD answerMs) {
    return {std::string(texts::kReportNoAnswer) + " " + std::to_string((answerMs + 999) / 1000) + " s"};
}

using Ended = std::optional<LogWrite>;

Result<BY_HANDLE_FILE_INFORMATION> LookAt(const LogJob& job, HANDLE handle, std::string_view cannotLook) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (job.givenUp) return NoAnswer(0);
    if (!GetFileInformationByHandle(handle, &information)) {
        return Failure{std::string(cannotLook), "GetFileInformationByHandle", GetLastError()};
    }
    return information;
}

bool IsReparsePoint(const BY_HANDLE_FILE_INFORMATION& information) {
    return (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

struct OpenedLog {
    unique_file file;
    bool readable = false;
};

// Append only: without FILE_WRITE_DATA every write goes to the end of the file as it is then. Read access
// too where the log's security grants it, to see how the log ends. A link is opened as itself.
Result<OpenedLog> OpenForAppend(const LogJob& job, const std::u16string& file) {
    constexpr DWORD kAppend = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        DWORD error = 0;
        for (const DWORD access : {kAppend | FILE_READ_DATA, kAppend}) {
            if (job.givenUp) return NoAnswer(0);
            unique_file opened(CreateFileW(file.c_str(), access, kShareAllButDelete, nullptr, OPEN_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            if (opened) return OpenedLog{std::move(opened), access != kAppend};
            if ((error = GetLastError()) != ERROR_ACCESS_DENIED) break;
        }
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        if (!held || GetTickCount64() - start >= kLockWaitMs) {
            return Failure{std::string(texts::kReportCannotOpenFile), "CreateFileW", error};
        }
        Sleep(kLockRetryMs);
    }
}

// What ends the log's last line when it has none: CR LF, or LF after a lone CR; the last byte tells it all.
std::string_view LineEndBefore(const LogJob& job, HANDLE file, std::uint64_t size) {
    char final = 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(size - 1);
    at.OffsetHigh = static_cast<DWORD>((size - 1) >> 32);
    DWORD read = 0;
    if (size == 0 || job.givenUp || !ReadFile(file, &final, 1, &read, &at) || read != 1 || final == '\n') return {};
    return final == '\r' ? "\n" : "\r\n";
}

// A link, or a file with a second name (a hard link, which whoever may write the log folder can make to any
// file of its volume), gets nothing.
LogWrite WriteTo(const LogJob& job, const OpenedLog& log) {
    const Result<BY_HANDLE_FILE_INFORMATION> looked = LookAt(job, log.file.get(), texts::kReportCannotLookAtFile);
    if (!looked) return LogWrite{looked.failure()};
    if (IsReparsePoint(*looked)) return Refused(texts::kReportFileIsLink, LogRefusal::ReparsePoint);
    if (looked->nNumberOfLinks > 1) return Refused(texts::kReportFileHasLinks, LogRefusal::HardLink);
    const std::uint64_t size = std::uint64_t{looked->nFileSizeHigh} << 32 | looked->nFileSizeLow;
    const std::string bytes =
        std::string(log.readable ? LineEndBefore(job, log.file.get(), size) : std::string_view{}) + job.record;
    DWORD written = 0;
    if (job.givenUp) return LogWrite{NoAnswer(0)};
    if (!WriteFile(log.file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        return LogWrite{Failure{std::string(texts::kReportCannotWrite), "WriteFile", GetLastError()}};
    }
    if (written == bytes.size()) return {};
    return LogWrite{Failure{std::string(texts::kReportCannotWriteWhole) + " (WriteFile wrote " +
                            std::to_string(written) + " of " + std::to_string(bytes.size()) + " bytes)"}};
}

// From the folder test to the write; the folder is held until the write is done, and looked at again once
// the file is open: an empty folder can be made a junction in place, and a missing one may appear as one.
LogWrite WriteRecord(const LogJob& job) {
    if (job.givenUp) return LogWrite{NoAnswer(0)};
    const LogTarget target = TargetFor(job.path, job.computerName);
    unique_file folder;
    const auto folderNoLink = [&](bool mayBeMissing) -> Ended {
        // The folder itself, not what a junction there points to; held without delete sharing, it cannot be
        // renamed or replaced while the record is written. A folder not there is the file's open to say.
        if (!folder && !job.givenUp) {
            folder.reset(CreateFileW(target.folder->c_str(), FILE_READ_ATTRIBUTES, kShareAllButDelete, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr));
            const DWORD error = GetLastError();
            if (!folder && mayBeMissing && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) return {};
            if (!folder) return LogWrite{Failure{std::string(texts::kReportCannotOpenFolder), "CreateFileW", error}};
        }
        const Result<BY_HANDLE_FILE_INFORMATION> looked = LookAt(job, folder.get(), texts::kReportCannotLookAtFolder);
        if (!looked) return LogWrite{looked.failure()};
        if (IsReparsePoint(*looked)) return Refused(texts::kReportFolderIsLink, LogRefusal::ReparsePoint);
        return std::nullopt;
    };
    if (Ended ended = target.folder ? folderNoLink(true) : std::nullopt) return std::move(*ended);
    const Result<OpenedLog> log = OpenForAppend(job, target.file);
    if (!log) return LogWrite{log.failure()};
    if (Ended ended = target.folder ? folderNoLink(false) : std::nullopt) return std::move(*ended);
    return WriteTo(job, *log);
}

DWORD RunLogJob(void* parameter) {
    auto* job = static_cast<LogJob*>(parameter);
    job->written = WriteRecord(*job);
    return 0;
}

// The job on its own thread, waited for at most answerMs: what still waits for the log is then cancelled
// (its call fails with ERROR_OPERATION_ABORTED), and a thread that does not end in the last part is given up.
LogWrite WriteOnItsThread(std::unique_ptr<LogJob> job, DWORD answerMs) {
    const unique_handle thread(CreateThread(nullptr, 0, RunLogJob, job.get(), 0, nullptr));
    // Without a thread the calls run here, unbounded: a record late is better than none.
    if (!thread) return WriteRecord(*job);
    const DWORD cancelWaitMs = answerMs / (kLogAnswerMs / kLogCancelWaitMs);
    const DWORD waited = WaitForSingleObject(thread.get(), answerMs - cancelWaitMs);
    if (waited == WAIT_OBJECT_0) return std::move(job->written);
    Failure failure = waited == WAIT_TIMEOUT
                          ? NoAnswer(answerMs)
                          : Failure{std::string(texts::kReportCannotWaitForLog), "WaitForSingleObject", GetLastError()};
    CancelSynchronousIo(thread.get());
    if (WaitForSingleObject(thread.get(), cancelWaitMs) != WAIT_OBJECT_0) {
        job->givenUp = true;
        // Kept for as long as the process lives: the thread may still run.
        static auto* const kept = new std::vector<std::unique_ptr<LogJob>>();
        kept->push_back(std::move(job));
        return LogWrite{std::move(failure)};
    }
    // A call may complete before its cancel takes effect: the thread's own end then stands.
    if (!job->written.failure || job->written.refusal != LogRefusal::None) return std::move(job->written);
    return LogWrite{std::move(failure)};
}

}  // namespace

LogWrite AppendRecord(const std::u16string& logPath, int status, std::string_view report, std::uint32_t withinMs) {
    const ULONGLONG start = GetTickCount64();
    auto job = std::make_unique<LogJob>();
    job->computerName = ComputerName();
    job->record = LogRecord(Now(), Utf16ToUtf8(job->computerName), status, report);
    Result<LogPath> path = ResolveLogPath(logPath);
    if (!path) return LogWrite{path.failure()};
    job->path = std::move(*path);
    const LogLock lock(withinMs / (kRecordMs / kLogLockWaitMs));
    // Said here, on this thread, before anything the log's calls may say.
    if (lock.NotHeld()) Say(*lock.NotHeld());
    const ULONGLONG left = withinMs - std::min<ULONGLONG>(withinMs, GetTickCount64() - start);
    return WriteOnItsThread(std::move(job), static_cast<DWORD>(std::min<ULONGLONG>(left, kLogAnswerMs)));
}

Outcome AfterRecord(const Outcome& outcome, const LogWrite& write) {
    if (!write.failure) return outcome;
    if (write.refusal == LogRefusal::None) {
        std::string_view note = texts::kReportNotRecorded;
        if (outcome.text.empty()) note.remove_prefix(note.find_first_not_of(", "));
        return {outcome.status, outcome.event, outcome.text + std::string(note) + Describe(*write.failure)};
    }
    // A log refused: the record went nowhere, so the run is no answer (/check still reports no event).
    const RunEvent event = outcome.event == RunEvent::None ? RunEvent::None : RunEvent::NoAnswer;
    const std::string_view reason =
        write.refusal == LogRefusal::HardLink ? texts::kReportRefusedHardLink : texts::kReportRefusedLink;
    return {kNoReport, event, std::string(reason) + outcome.text};
}

}  // namespace wrapper
