#include "wrapper/report/LogFile.h"

#include <memory>
#include <optional>
#include <vector>

#include "wrapper/base/Budget.h"
#include "wrapper/base/Encoding.h"
#include "wrapper/base/Status.h"
#include "wrapper/base/StdErr.h"
#include "wrapper/names/LogLock.h"
#include "wrapper/report/LogPath.h"
#include "wrapper/report/Record.h"
#include "wrapper/report/Texts.h"
#include "wrapper/win/Api.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

namespace {

using namespace win;

static_assert(kLogLockWaitMs + kLogAnswerMs < kRecordReserveMs, "the record's end fits in the run's reserve");

UtcTime Now() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

// The machine's own name, not a cluster's virtual one, so that the nodes of a cluster never share a file.
// In UTF-16, so that no character of the name is lost to a code page; empty when Windows cannot say.
std::u16string ComputerName() {
    WCHAR name[256];
    DWORD size = sizeof name / sizeof name[0];
    if (!GetComputerNameExW(ComputerNamePhysicalNetBIOS, name, &size)) return {};
    return {name, size};
}

LogWrite Failed(Failure failure) {
    return {std::move(failure), LogRefusal::None};
}

LogWrite Refused(std::string_view line, LogRefusal refusal) {
    return {Failure{std::string(line)}, refusal};
}

// How a step ends the write; nothing: the write goes on.
using Ended = std::optional<LogWrite>;

struct Looked {
    DWORD attributes;
    std::uint64_t size;
    DWORD links;
};

// What was opened, as Windows says it.
Result<Looked> LookAt(HANDLE handle, std::string_view cannotLook) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) {
        return Failure{std::string(cannotLook), "GetFileInformationByHandle", GetLastError()};
    }
    const std::uint64_t size = std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow;
    return Looked{information.dwFileAttributes, size, information.nNumberOfLinks};
}

bool IsReparsePoint(const Looked& looked) {
    return (looked.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

constexpr DWORD kShareAllButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

bool IsMissing(const Failure& failure) {
    return failure.error == ERROR_FILE_NOT_FOUND || failure.error == ERROR_PATH_NOT_FOUND;
}

// The log folder itself, not what a junction or link there points to; held open without delete sharing, it
// cannot be renamed or replaced while the record is written.
Result<unique_file> OpenFolder(const std::u16string& folder) {
    unique_file opened(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, kShareAllButDelete, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!opened) return Failure{std::string(texts::kReportCannotOpenFolder), "CreateFileW", GetLastError()};
    return opened;
}

Ended StillNoLink(HANDLE folder) {
    const Result<Looked> looked = LookAt(folder, texts::kReportCannotLookAtFolder);
    if (!looked) return Failed(looked.failure());
    if (IsReparsePoint(*looked)) return Refused(texts::kReportFolderIsLink, LogRefusal::ReparsePoint);
    return std::nullopt;
}

struct OpenedLog {
    unique_file file;
    bool readable = false;
};

// Append only: without FILE_WRITE_DATA every write goes to the end of the file as it is at that moment. Read
// access too, to see how the log ends, where the log's security grants it; else append only. A link is
// opened as itself. A file briefly held by another program without write sharing is waited for.
Result<OpenedLog> OpenForAppend(const std::u16string& file) {
    constexpr DWORD kAppend = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        unique_file opened(CreateFileW(file.c_str(), kAppend | FILE_READ_DATA, kShareAllButDelete, nullptr, OPEN_ALWAYS,
                                       kFlags, nullptr));
        if (opened) return OpenedLog{std::move(opened), true};
        DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED) {
            opened.reset(CreateFileW(file.c_str(), kAppend, kShareAllButDelete, nullptr, OPEN_ALWAYS, kFlags, nullptr));
            if (opened) return OpenedLog{std::move(opened), false};
            error = GetLastError();
        }
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        if (!held || GetTickCount64() - start >= kLockWaitMs) {
            return Failure{std::string(texts::kReportCannotOpenFile), "CreateFileW", error};
        }
        Sleep(kLockRetryMs);
    }
}

// What ends the log's last line, when it has none: CR LF, or LF after a lone CR. Nothing for an empty log,
// one that ends in a line end, or one that cannot be read.
std::string_view LineEndBefore(HANDLE file, std::uint64_t size) {
    if (size == 0) return {};
    // The last byte tells it all.
    char final = 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(size - 1);
    at.OffsetHigh = static_cast<DWORD>((size - 1) >> 32);
    DWORD read = 0;
    if (!ReadFile(file, &final, 1, &read, &at) || read != 1) return {};
    if (final == '\n') return {};
    return final == '\r' ? "\n" : "\r\n";
}

LogWrite Write(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        return Failed({std::string(texts::kReportCannotWrite), "WriteFile", GetLastError()});
    }
    if (written != bytes.size()) {
        return Failed({std::string(texts::kReportCannotWriteWhole) + " (WriteFile wrote " + std::to_string(written) +
                       " of " + std::to_string(bytes.size()) + " bytes)"});
    }
    return {};
}

// The open file, looked at: a link, or a file with a second name (a hard link, which whoever may write the
// log folder can make to any file of its volume), gets nothing.
LogWrite WriteTo(const OpenedLog& log, std::string record) {
    const Result<Looked> looked = LookAt(log.file.get(), texts::kReportCannotLookAtFile);
    if (!looked) return Failed(looked.failure());
    if (IsReparsePoint(*looked)) return Refused(texts::kReportFileIsLink, LogRefusal::ReparsePoint);
    if (looked->links > 1) return Refused(texts::kReportFileHasLinks, LogRefusal::HardLink);
    if (log.readable) record.insert(0, LineEndBefore(log.file.get(), looked->size));
    return Write(log.file.get(), record);
}

// What the log's thread is given, and what it found.
struct LogJob {
    LogPath path;
    std::u16string computerName;
    std::string record;
    LogWrite written;
};

// The record's calls, from the folder test to the write; the folder is held until the write is done.
LogWrite WriteRecord(const LogJob& job) {
    const LogTarget target = TargetFor(job.path, job.computerName);
    unique_file folder;
    if (target.folder) {
        Result<unique_file> opened = OpenFolder(*target.folder);
        // A folder not there is the file's open to say.
        if (!opened && !IsMissing(opened.failure())) return Failed(opened.failure());
        if (opened) folder = std::move(*opened);
        if (Ended ended = folder ? StillNoLink(folder.get()) : std::nullopt) return std::move(*ended);
    }
    const Result<OpenedLog> log = OpenForAppend(target.file);
    if (!log) return Failed(log.failure());
    // The folder is looked at again now that the file is open: an empty folder can be made a junction in
    // place, and one that was not there may have appeared as one.
    if (target.folder) {
        if (!folder) {
            Result<unique_file> opened = OpenFolder(*target.folder);
            if (!opened) return Failed(opened.failure());
            folder = std::move(*opened);
        }
        if (Ended ended = StillNoLink(folder.get())) return std::move(*ended);
    }
    return WriteTo(*log, job.record);
}

DWORD RunLogJob(void* parameter) {
    auto* job = static_cast<LogJob*>(parameter);
    job->written = WriteRecord(*job);
    return 0;
}

Failure NoAnswer() {
    static_assert(kLogAnswerMs % 1000 == 0, "the text gives whole seconds");
    return {std::string(texts::kReportNoAnswer) + " " + std::to_string(kLogAnswerMs / 1000) + " s"};
}

// A job whose thread may still run, kept for as long as the process lives.
void KeepForItsThread(std::unique_ptr<LogJob> job) {
    static auto* const kept = new std::vector<std::unique_ptr<LogJob>>();
    kept->push_back(std::move(job));
}

// The job on a thread of its own, waited for at most kLogAnswerMs. A call still waiting for the log then is
// cancelled (CancelSynchronousIo: it fails with ERROR_OPERATION_ABORTED), and a thread that has not ended
// after kLogCancelWaitMs more is given up: it ends with the process.
LogWrite WriteOnItsThread(std::unique_ptr<LogJob> job) {
    const unique_handle thread(CreateThread(nullptr, 0, RunLogJob, job.get(), 0, nullptr));
    // Without a thread the calls run here, unbounded: a record late is better than none.
    if (!thread) return WriteRecord(*job);
    const DWORD waited = WaitForSingleObject(thread.get(), kLogAnswerMs - kLogCancelWaitMs);
    if (waited == WAIT_OBJECT_0) return std::move(job->written);
    Failure failure = waited == WAIT_TIMEOUT
                          ? NoAnswer()
                          : Failure{std::string(texts::kReportCannotWaitForLog), "WaitForSingleObject", GetLastError()};
    CancelSynchronousIo(thread.get());
    if (WaitForSingleObject(thread.get(), kLogCancelWaitMs) != WAIT_OBJECT_0) {
        KeepForItsThread(std::move(job));
        return Failed(std::move(failure));
    }
    // A call may complete before its cancel takes effect: the thread's own end then stands.
    if (!job->written.failure || job->written.refusal != LogRefusal::None) return std::move(job->written);
    return Failed(std::move(failure));
}

}  // namespace

LogWrite AppendRecord(const std::u16string& logPath, int status, std::string_view report) {
    const std::u16string computerName = ComputerName();
    std::string record = LogRecord(Now(), Utf16ToUtf8(computerName), status, report);
    Result<LogPath> path = ResolveLogPath(logPath);
    if (!path) return Failed(path.failure());
    const LogLock lock;
    // Said here, on this thread, before anything the log's calls may say.
    if (lock.NotHeld()) Say(*lock.NotHeld());
    return WriteOnItsThread(
        std::make_unique<LogJob>(LogJob{std::move(*path), computerName, std::move(record), LogWrite{}}));
}

Outcome AfterRecord(const Outcome& outcome, const LogWrite& write) {
    if (!write.failure) return outcome;
    if (write.refusal == LogRefusal::None) {
        std::string_view note = texts::kReportNotRecorded;
        if (outcome.text.empty()) note.remove_prefix(note.find_first_not_of(", "));
        return {outcome.status, outcome.event, outcome.text + std::string(note) + Describe(*write.failure)};
    }
    const RunEvent event = outcome.event == RunEvent::None ? RunEvent::None : RunEvent::NoAnswer;
    const std::string_view reason =
        write.refusal == LogRefusal::HardLink ? texts::kReportRefusedHardLink : texts::kReportRefusedLink;
    return {kNoReport, event, std::string(reason) + outcome.text};
}

}  // namespace wrapper
