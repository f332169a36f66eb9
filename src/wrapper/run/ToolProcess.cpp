#include "wrapper/run/ToolProcess.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "wrapper/names/ToolMarker.h"
#include "wrapper/run/Texts.h"
#include "wrapper/run/ToolOutcome.h"

namespace wrapper {

using namespace win;

namespace {

// Any path Windows gives a module name (32767 characters and the terminator); a longer one fills it, cut.
constexpr DWORD kLongestPath = 32768;
// No console: neither this program's, whose Ctrl+C, Ctrl+Break and close would end the tool between the
// service's stop and its start, nor a new one's window; no signal to this program's process group either.
constexpr DWORD kCreationFlags =
    CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT | CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS;

Failure NoStart(std::string_view call) {
    return {std::string(texts::kRunNoStart), call, GetLastError()};
}

// The tool beside this program, never one found through PATH or the current directory.
Result<std::u16string> ToolPath() {
    std::u16string path(kLongestPath, u'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), kLongestPath);
    if (length == 0 || length == kLongestPath) {
        return Failure{texts::kRunNoOwnPath, "GetModuleFileNameW", GetLastError()};
    }
    const std::size_t folderEnd = path.rfind(u'\\', length);
    if (folderEnd == std::u16string::npos) return Failure{texts::kRunNoOwnFolder};
    return path.substr(0, folderEnd + 1) + u"ics-repair.exe";
}

// An inheritable copy of standard input; none for a handle that is no multiple of four: INVALID_HANDLE_VALUE
// (also this process's pseudo handle) or a console handle of Windows before 8, refused in a handle list.
unique_handle StdInForTheTool() {
    const HANDLE own = GetStdHandle(STD_INPUT_HANDLE);
    if (own == nullptr || (reinterpret_cast<std::uintptr_t>(own) & 3) != 0) return {};
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, 1, DUPLICATE_SAME_ACCESS)) {
        return {};
    }
    return unique_handle(copy);
}

// A pipe: this program's read end, and the tool's write end, inheritable.
MaybeFailure MakePipe(unique_handle& readEnd, unique_handle& writeEnd) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    const BOOL made = CreatePipe(&read, &write, nullptr, 0);
    readEnd.reset(read);
    writeEnd.reset(write);
    if (made && SetHandleInformation(write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return std::nullopt;
    return Failure{texts::kRunNoPipe, made ? "SetHandleInformation" : "CreatePipe", GetLastError()};
}

// The tool's process into `process`, suspended, and its thread; it inherits exactly its standard handles, which
// close as this returns: a pipe ends when the tool's copy of its write end closes.
Result<unique_handle> CreateSuspended(const std::u16string& path, const std::array<unique_handle, 3> standard,
                                      unique_handle& process) {
    std::array<HANDLE, 3> inherited{};
    std::size_t count = 0;
    for (const unique_handle& handle : standard) {
        if (handle) inherited[count++] = handle.get();
    }
    SIZE_T size = 0;
    // Asks for the size, and fails by design.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    const auto buffer = std::make_unique<char[]>(size);  // new's alignment holds any object that fits
    if (!InitializeProcThreadAttributeList(buffer.get(), 1, 0, &size)) {
        return NoStart("InitializeProcThreadAttributeList");
    }
    const unique_attribute_list list(buffer.get());  // after its buffer: deleted before the buffer goes
    if (!UpdateProcThreadAttribute(list.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                   count * sizeof(HANDLE), nullptr, nullptr)) {
        return NoStart("UpdateProcThreadAttribute");
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = standard[0].get();
    startup.StartupInfo.hStdOutput = standard[1].get();
    startup.StartupInfo.hStdError = standard[2].get();
    startup.lpAttributeList = list.get();
    // A path holds no quote, so quoting it is enough; the application name rules out any search.
    std::u16string commandLine = u"\"" + path + u"\"";
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, 1, kCreationFlags, nullptr, nullptr,
                        &startup.StartupInfo, &started)) {
        return NoStart("CreateProcessW");
    }
    process.reset(started.hProcess);
    return unique_handle(started.hThread);
}

// SetInformationJobObject sets the job's limits as a whole: the kill-on-close alone, or none.
BOOL SetKillOnClose(HANDLE job, bool kill) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = kill ? JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE : 0;
    return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
}

}  // namespace

Result<ToolProcess> ToolProcess::Start(unique_handle& outEnd, unique_handle& errEnd) {
    const Result<std::u16string> path = ToolPath();
    if (!path) return path.failure();
    Result<unique_handle> marker = CreateToolMarker();
    if (!marker) return marker.failure();
    ToolProcess tool;
    unique_handle outWrite;
    unique_handle errWrite;
    if (MaybeFailure failed = MakePipe(outEnd, outWrite)) return *failed;
    if (MaybeFailure failed = MakePipe(errEnd, errWrite)) return *failed;
    const Result<unique_handle> thread =
        CreateSuspended(*path, {StdInForTheTool(), std::move(outWrite), std::move(errWrite)}, tool.process_);
    if (!thread) return thread.failure();
    tool.job_.reset(CreateJobObjectW(nullptr, nullptr));
    // Set before the assignment: the tool is never in its job without it.
    tool.killsOnClose_ = tool.job_ && SetKillOnClose(tool.job_.get(), true) != 0;
    if (!tool.job_ || !AssignProcessToJobObject(tool.job_.get(), tool.Process())) {
        tool.jobError_ = GetLastError();
        tool.job_.reset();
        tool.killsOnClose_ = false;
    }
    tool.startFailure_ = tool.LetRun(thread->get(), std::move(*marker));
    return tool;
}

// The marker goes in before the resume in a kill-on-close job (a killed wrapper takes the suspended tool along),
// else after it: no suspended tool outlives this program holding it. Then a killed wrapper must not end the tool.
MaybeFailure ToolProcess::LetRun(HANDLE thread, unique_handle marker) {
    const auto hand = [&]() {
        MaybeFailure failed = HandMarkerTo(marker.get(), process_.get());
        marker.reset();
        return failed;
    };
    if (MaybeFailure failed = killsOnClose_ ? hand() : std::nullopt) return failed;
    if (ResumeThread(thread) == static_cast<DWORD>(-1)) return NoStart("ResumeThread");
    running_ = true;
    if (!killsOnClose_) return hand();
    if (!SetKillOnClose(job_.get(), false)) Say({texts::kRunNoClear, "SetInformationJobObject", GetLastError()});
    return std::nullopt;
}

void ToolProcess::End(bool sawEnd) {
    if (job_ && !TerminateJobObject(job_.get(), kEndedExitCode)) {
        Say({std::string(sawEnd ? texts::kRunLeftRunning : texts::kRunNoEnd), "TerminateJobObject", GetLastError()});
    } else if (!job_ && !sawEnd) {
        if (running_) Say({texts::kRunNoJob, "AssignProcessToJobObject", jobError_});
        // A tool that has just ended cannot be terminated (access denied): that is no failure.
        if (!TerminateProcess(process_.get(), kEndedExitCode)) {
            const DWORD error = GetLastError();
            if (WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) {
                Say({texts::kRunNoEnd, "TerminateProcess", error});
            }
        }
    }
    if (!sawEnd) WaitForSingleObject(process_.get(), kEndWaitMs);
}

}  // namespace wrapper
