#include "fleet/ToolRun.h"

#include <optional>

#include "fleet/FleetRun.h"
#include "fleet/Messages.h"
#include "win/ProcessApi.h"
#include "win/ProcessHandles.h"

namespace fleet {

namespace {

using namespace win::process;

// Long enough for any path Windows gives a module name (32767 characters and the terminator).
constexpr DWORD kLongestPath = 32768;

// A failure of the wrapper's own: said on standard error, its reason kept for the record.
void Fail(ToolOutcome& outcome, std::string_view what, std::string_view call, DWORD error, std::string_view reason) {
    SayWindowsFailure(what, call, error);
    outcome.reason = NoReport(reason, error);
}

// This program's full path; nullopt after saying why.
std::optional<std::u16string> OwnPath(ToolOutcome& outcome) {
    std::u16string path(260, u'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        const DWORD error = length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
        // A cut name fills the whole buffer.
        if (length != 0 && length < path.size()) {
            path.resize(length);
            return path;
        }
        if (length == 0 || path.size() >= kLongestPath) {
            Fail(outcome, "cannot find its own path", "GetModuleFileNameW", error, "its own path could not be found");
            return std::nullopt;
        }
        path.resize(path.size() * 2);
    }
}

// An inheritable copy of one of this program's standard handles, for the tool; null when there is none.
// A handle that cannot be copied is passed as missing.
HANDLE InheritableCopy(DWORD which) {
    const HANDLE own = GetStdHandle(which);
    if (own == nullptr || own == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, 1, DUPLICATE_SAME_ACCESS)) {
        return nullptr;
    }
    return copy;
}

enum class Reading { complete, failed, pastDeadline };

// Reads until every write end of the pipe is closed, or the deadline. Only what the pipe holds is read, so
// no read ever waits: a process that keeps the write end open without writing cannot hold the wrapper.
Reading ReadToEnd(HANDLE readEnd, ULONGLONG deadline, const std::function<void(std::string_view)>& handOn,
                  ToolOutcome& outcome) {
    char buffer[4096];
    for (;;) {
        // Also a tool that never stops writing meets its deadline.
        if (GetTickCount64() >= deadline) return Reading::pastDeadline;
        DWORD available = 0;
        DWORD read = 0;
        BOOL ok = PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr);
        const char* call = "PeekNamedPipe";
        if (ok && available == 0) {
            Sleep(kPipePollMs);
            continue;
        }
        if (ok) {
            const DWORD wanted = available < sizeof buffer ? available : static_cast<DWORD>(sizeof buffer);
            ok = ReadFile(readEnd, buffer, wanted, &read, nullptr);
            call = "ReadFile";
        }
        if (!ok) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) return Reading::complete;  // every write end is closed
            Fail(outcome, "cannot read the output of ics-repair.exe", call, error,
                 "the tool's output could not be read");
            return Reading::failed;
        }
        const std::string_view bytes(buffer, read);
        if (outcome.output.size() < kKeptOutput)
            outcome.output.append(bytes.substr(0, kKeptOutput - outcome.output.size()));
        if (!bytes.empty()) handOn(bytes);
    }
}

// The tool and whatever it started, ended at the deadline: the whole job, or without one the tool alone.
void EndTool(HANDLE job, DWORD jobError, HANDLE process, std::string_view late, ToolOutcome& outcome) {
    SayOnStdErr(late);
    // A failed read said first stays the reason.
    if (outcome.reason.empty()) outcome.reason = std::string(late);
    if (job == nullptr) {
        SayWindowsFailure("cannot end what ics-repair.exe started: it has no job", "AssignProcessToJobObject",
                          jobError);
    }
    const BOOL ended =
        job != nullptr ? TerminateJobObject(job, kEndedExitCode) : TerminateProcess(process, kEndedExitCode);
    if (!ended) {
        SayWindowsFailure("cannot end ics-repair.exe", job != nullptr ? "TerminateJobObject" : "TerminateProcess",
                          GetLastError());
    }
    // The end is asynchronous; the wrapper goes on either way.
    WaitForSingleObject(process, kEndWaitMs);
}

}  // namespace

ToolOutcome RunTool(const std::function<void(std::string_view)>& handOn, const ToolLimit& limit) {
    ToolOutcome outcome;
    const std::optional<std::u16string> ownPath = OwnPath(outcome);
    if (!ownPath) return outcome;
    const std::size_t folderEnd = ownPath->rfind(u'\\');
    if (folderEnd == std::u16string::npos) {
        SayOnStdErr("cannot find its own folder in its path");
        outcome.reason = "no report: its own folder could not be found in its path";
        return outcome;
    }
    std::u16string toolPath = ownPath->substr(0, folderEnd + 1);
    toolPath += kToolName;

    constexpr std::string_view kNoPipe = "cannot create the pipe for the output of ics-repair.exe";
    constexpr std::string_view kNoPipeReason = "the pipe for the tool's output could not be created";
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, 0)) {
        Fail(outcome, kNoPipe, "CreatePipe", GetLastError(), kNoPipeReason);
        return outcome;
    }
    unique_handle readEnd(read);
    unique_handle writeEnd(write);
    // Only the tool's end is inherited.
    if (!SetHandleInformation(writeEnd.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        Fail(outcome, kNoPipe, "SetHandleInformation", GetLastError(), kNoPipeReason);
        return outcome;
    }
    unique_handle stdIn(InheritableCopy(STD_INPUT_HANDLE));
    unique_handle stdErr(InheritableCopy(STD_ERROR_HANDLE));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = stdIn.get();
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = stdErr.get();
    // A path holds no quote, so quoting it is enough; the application name rules out any search.
    std::u16string commandLine = u"\"" + toolPath + u"\"";
    PROCESS_INFORMATION started{};
    // Suspended, so that it is in its job before it can start anything.
    const BOOL ok = CreateProcessW(toolPath.c_str(), commandLine.data(), nullptr, nullptr, 1, CREATE_SUSPENDED, nullptr,
                                   nullptr, &startup, &started);
    const DWORD startError = GetLastError();
    // The pipe ends when the tool's copy of the write end closes, so this process keeps none.
    writeEnd.reset();
    stdIn.reset();
    stdErr.reset();
    constexpr std::string_view kNoStart = "cannot start ics-repair.exe from its own folder";
    constexpr std::string_view kNoStartReason = "ics-repair.exe could not be started";
    if (!ok) {
        Fail(outcome, kNoStart, "CreateProcessW", startError, kNoStartReason);
        return outcome;
    }
    const unique_handle process(started.hProcess);
    const unique_handle thread(started.hThread);

    // Windows before 8 has no nested jobs: a wrapper inside a job (a scheduled task's, say) cannot give the
    // tool one of its own, and then only the tool itself can be ended at the deadline.
    unique_handle job(CreateJobObjectW(nullptr, nullptr));
    DWORD jobError = job ? 0 : GetLastError();
    if (job && !AssignProcessToJobObject(job.get(), process.get())) {
        jobError = GetLastError();
        job.reset();
    }
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        Fail(outcome, kNoStart, "ResumeThread", GetLastError(), kNoStartReason);
        TerminateProcess(process.get(), kEndedExitCode);
        return outcome;
    }
    const ULONGLONG deadline = GetTickCount64() + limit.ms;

    const Reading reading = ReadToEnd(readEnd.get(), deadline, handOn, outcome);
    // A tool still writing after a failed read gets an error rather than waiting on a full pipe.
    readEnd.reset();
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    const DWORD waited = reading == Reading::pastDeadline ? WAIT_TIMEOUT : WaitForSingleObject(process.get(), left);
    if (waited == WAIT_TIMEOUT) {
        EndTool(job.get(), jobError, process.get(), limit.lateReason, outcome);
        return outcome;
    }
    if (waited != WAIT_OBJECT_0) {
        Fail(outcome, "cannot wait for ics-repair.exe", "WaitForSingleObject", GetLastError(),
             "the end of the tool could not be waited for");
        return outcome;
    }
    if (reading == Reading::failed) return outcome;
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.get(), &exitCode)) {
        Fail(outcome, "cannot read the exit status of ics-repair.exe", "GetExitCodeProcess", GetLastError(),
             "the tool's exit status could not be read");
        return outcome;
    }
    outcome.exitCode = exitCode;
    outcome.complete = true;
    return outcome;
}

}  // namespace fleet
