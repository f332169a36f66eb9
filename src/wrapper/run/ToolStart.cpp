// The start of the tool's run: the tool's path beside this program, the pipes for its standard output and
// error, its start, suspended until it is in a job of its own, the marker it holds while it works, and its
// resume.
#include <array>
#include <cstdint>
#include <memory>

#include "wrapper/names/ToolMarker.h"
#include "wrapper/run/Texts.h"
#include "wrapper/run/ToolOutcome.h"
#include "wrapper/run/ToolProcess.h"

namespace wrapper {

namespace {

using namespace win;

// Long enough for any path Windows gives a module name (32767 characters and the terminator).
constexpr DWORD kLongestPath = 32768;

Failure NoStart(std::string_view call) {
    return {std::string(texts::kRunNoStart), call, GetLastError()};
}

// This program's full path.
Result<std::u16string> OwnPath() {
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
            return Failure{std::string(texts::kRunNoOwnPath), "GetModuleFileNameW", error};
        }
        path.resize(path.size() * 2);
    }
}

// The tool beside this program.
Result<std::u16string> ToolPath() {
    const Result<std::u16string> ownPath = OwnPath();
    if (!ownPath) return ownPath.failure();
    const std::size_t folderEnd = ownPath->rfind(u'\\');
    if (folderEnd == std::u16string::npos) return Failure{std::string(texts::kRunNoOwnFolder)};
    return ownPath->substr(0, folderEnd + 1) + std::u16string(kToolName);
}

// A kernel handle is a multiple of four. A console handle of Windows before 8 is none: it reaches the console
// only from a process that shares it, and Windows 7 refuses a handle list that holds one
// (ERROR_NO_SYSTEM_RESOURCES).
bool IsKernelHandle(HANDLE handle) {
    return (reinterpret_cast<std::uintptr_t>(handle) & 3) == 0;
}

// This program's standard input as the tool gets it: an inheritable copy, for the handle list and the startup
// record. A copy, not the handle itself: whether this program's own handles are inheritable is not its to
// change. None for a missing handle, one that cannot be copied, a console handle of Windows before 8, or
// INVALID_HANDLE_VALUE (also the pseudo handle of this process). The tool reads none of it.
unique_handle StdInForTheTool() {
    const HANDLE own = GetStdHandle(STD_INPUT_HANDLE);
    if (own == nullptr || own == INVALID_HANDLE_VALUE || !IsKernelHandle(own)) return {};
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, 1, DUPLICATE_SAME_ACCESS)) {
        return {};
    }
    return unique_handle(copy);
}

// One pipe: this program's end, and the tool's, inheritable.
struct Pipe {
    unique_handle readEnd;
    unique_handle writeEnd;
};

Result<Pipe> MakePipe() {
    const auto noPipe = [](std::string_view call) {
        return Failure{std::string(texts::kRunNoPipe), call, GetLastError()};
    };
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, 0)) return noPipe("CreatePipe");
    Pipe pipe{unique_handle(read), unique_handle(write)};
    if (!SetHandleInformation(write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return noPipe("SetHandleInformation");
    return pipe;
}

// What the tool is given: its standard input, this program's copy, and the write ends of the pipes for its
// standard output and error, all closed right after the start so that only the tool holds them; and this
// program's ends of the pipes.
struct ToolHandles {
    unique_handle stdIn;
    Pipe out;
    Pipe err;
};

Result<ToolHandles> MakeHandles() {
    ToolHandles handles;
    Result<Pipe> out = MakePipe();
    if (!out) return out.failure();
    handles.out = std::move(*out);
    Result<Pipe> err = MakePipe();
    if (!err) return err.failure();
    handles.err = std::move(*err);
    handles.stdIn = StdInForTheTool();
    return handles;
}

// The attribute list that names the only handles the tool inherits. Its buffer and the handles' array
// stay as long as the list: Windows reads them when the process is created.
class HandleList {
public:
    explicit HandleList(const ToolHandles& handles) {
        for (const unique_handle* handle : {&handles.stdIn, &handles.out.writeEnd, &handles.err.writeEnd}) {
            if (*handle) inherited_[count_++] = handle->get();
        }
    }

    MaybeFailure Build() {
        SIZE_T size = 0;
        // Asks for the size, and fails by design.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buffer_ = std::make_unique<std::uintptr_t[]>(size / sizeof(std::uintptr_t) + 1);
        if (!InitializeProcThreadAttributeList(buffer_.get(), 1, 0, &size)) {
            return NoStart("InitializeProcThreadAttributeList");
        }
        list_.reset(buffer_.get());
        if (!UpdateProcThreadAttribute(list_.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited_.data(),
                                       count_ * sizeof(HANDLE), nullptr, nullptr)) {
            return NoStart("UpdateProcThreadAttribute");
        }
        return std::nullopt;
    }

    void* Get() const { return list_.get(); }

private:
    std::array<HANDLE, 3> inherited_{};
    std::size_t count_ = 0;
    std::unique_ptr<std::uintptr_t[]> buffer_;
    unique_attribute_list list_;  // declared after its buffer: deleted before the buffer goes
};

struct Created {
    unique_handle process;
    unique_handle thread;
};

// No console: neither this program's, whose Ctrl+C, Ctrl+Break and close would end the tool between the
// service's stop and its start, nor a new one with its window; all the tool writes goes through this
// program's pipes. A process group of its own, which no signal sent to this program's group reaches;
// suspended, until it is in its job and holds its marker.
constexpr DWORD kCreationFlags =
    CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT | CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS;

// The handles given close as it returns: a pipe ends when the tool's copy of its write end closes, so
// this program keeps none of them.
Result<Created> CreateSuspended(const std::u16string& toolPath, const ToolHandles handles) {
    HandleList list(handles);
    if (MaybeFailure failed = list.Build()) return *failed;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = handles.stdIn.get();
    startup.StartupInfo.hStdOutput = handles.out.writeEnd.get();
    startup.StartupInfo.hStdError = handles.err.writeEnd.get();
    startup.lpAttributeList = list.Get();
    // A path holds no quote, so quoting it is enough; the application name rules out any search.
    std::u16string commandLine = u"\"" + toolPath + u"\"";
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(toolPath.c_str(), commandLine.data(), nullptr, nullptr, 1, kCreationFlags, nullptr, nullptr,
                        &startup.StartupInfo, &started)) {
        return NoStart("CreateProcessW");
    }
    return Created{unique_handle(started.hProcess), unique_handle(started.hThread)};
}

}  // namespace

Result<ToolProcess> ToolProcess::Start() {
    const Result<std::u16string> toolPath = ToolPath();
    if (!toolPath) return toolPath.failure();
    Result<unique_handle> marker = CreateToolMarker();
    if (!marker) return marker.failure();
    Result<ToolHandles> handles = MakeHandles();
    if (!handles) return handles.failure();
    unique_handle outEnd = std::move(handles->out.readEnd);
    unique_handle errEnd = std::move(handles->err.readEnd);
    Result<Created> created = CreateSuspended(*toolPath, std::move(*handles));
    if (!created) return created.failure();
    ToolProcess tool(std::move(created->process), std::move(outEnd), std::move(errEnd));
    tool.job_ = JobFor(tool.Process());
    if (MaybeFailure failed = tool.LetRun(created->thread.get(), std::move(*marker))) {
        tool.End();
        return *failed;
    }
    return tool;
}

// Resumes the tool and hands it the marker: before the resume when its job has kill-on-close (a wrapper
// killed meanwhile takes the suspended tool, and its marker, along), after it otherwise, so that no
// suspended tool ever holds the marker and outlives this program. This program's own handle is closed once
// the tool has its own, so that the name lasts exactly as long as the tool. Then the kill-on-close goes.
MaybeFailure ToolProcess::LetRun(HANDLE thread, unique_handle marker) {
    const auto hand = [&]() {
        MaybeFailure failed = HandMarkerTo(marker.get(), Process());
        marker.reset();
        return failed;
    };
    const bool markFirst = job_.killsOnClose;
    if (markFirst) {
        if (MaybeFailure failed = hand()) return failed;
    }
    if (ResumeThread(thread) == static_cast<DWORD>(-1)) return NoStart("ResumeThread");
    running_ = true;
    if (!markFirst) {
        if (MaybeFailure failed = hand()) return failed;
    }
    if (MaybeFailure failed = LetOutlive(job_)) Say(*failed);
    return std::nullopt;
}

}  // namespace wrapper
