// FakeProcessApi: the host tests' Windows behind src/wrapper/win/Api.h. The wrapper's standard handles, a
// file system of executables and log files, anonymous pipes, and a scripted tool that CreateProcessW
// "runs" with the handles it is given; a log of every call, any call made to fail, and a check of every
// handle: leaks, double closes, and a read that would wait forever because this process still holds the
// pipe's write end.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FakeMachine.h"
#include "wrapper/win/Api.h"

namespace fake {

// What the tool does when it is started: its writes to standard output (a ReadFile gets at most one),
// its standard error bytes (written after them), and its exit status. It writes everything as it starts, then runs
// `runsFor` milliseconds of the virtual clock; a process it started keeps the pipe's write end open `pipeHeldFor`
// milliseconds after the start (0: none). kForever for either: until it is ended.
constexpr win::ULONGLONG kForever = ~win::ULONGLONG{0};
struct ScriptedTool {
    std::vector<std::string> stdOutWrites;
    std::string stdErr;
    win::DWORD exitCode = 0;
    win::ULONGLONG runsFor = 0;
    win::ULONGLONG pipeHeldFor = 0;
    // Its standard output writes reach the pipe this long after its start (0: as it starts); never when it
    // is ended before.
    win::ULONGLONG writesAfter = 0;
    // It closes its standard output and error once it has written, and runs on.
    bool closesOutputs = false;
    // It starts with its standard error closed: only standard output's pipe stays open.
    bool closesStdErrAtStart = false;
    // After its writes, what it started writes nothing to the pipe this many times (fake::kForever: for
    // ever): each such write gives one read that takes nothing.
    win::ULONGLONG emptyWrites = 0;
    // It ends by itself in the moment before TerminateProcess reaches it, which then fails with access
    // denied, as on Windows for a process that has ended.
    bool endsBeforeTerminate = false;
};

// The tool's process as the fake runs it.
struct ToolProcess {
    bool created = false;
    bool suspended = false;
    bool inJob = false;
    std::string stdOut;  // what its standard output reaches
    std::string stdErr;  // and its standard error
    int run = 0;         // which run of the tool, from 0
    win::ULONGLONG startedAt = 0;
    std::optional<win::ULONGLONG> endedAt;         // by TerminateProcess or TerminateJobObject
    std::optional<win::ULONGLONG> startedEndedAt;  // what it started, by TerminateJobObject
    std::optional<win::DWORD> endedWith;
    bool holdsMarker = false;  // it inherited, or was given, the marker of a tool at work, and holds it
    // A handle to the marker was put into it (DuplicateHandle) while it was suspended, and whether its job
    // had kill-on-close then.
    bool markedSuspended = false;
    bool markedInKillOnClose = false;
    bool wrote = false;  // its standard output writes have reached what they reach
};

// The owner a named object carries, as a SID's text; nullopt: none (an object made with the default
// security under Wine). The wrapper's own objects carry Administrators.
using Owner = std::optional<std::string>;
inline const Owner kAdministrators = "S-1-5-32-544";
inline const Owner kSystem = "S-1-5-18";
inline const Owner kUser = "S-1-5-21-1004336348-1177238915-682003330-1001";

// The machine-wide lock of another run: held by it until a time of the virtual clock, or abandoned by it.
// While it is held or abandoned, the name exists, with the owner its maker gave it: another run's, or
// another program's (a name squatted first).
struct OtherRun {
    std::optional<win::ULONGLONG> holdsLockUntil;
    bool abandonedLock = false;
    Owner lockOwner = kAdministrators;
    // Its tool, still at work after its wrapper died, holds the marker of a tool at work until then; or
    // another program holds a marker of its own that long.
    std::optional<win::ULONGLONG> toolWorksUntil;
    Owner markerOwner = kAdministrators;
};

// A standard handle of the wrapper, and what was written to it.
struct StdDevice {
    std::string bytes;
    std::vector<std::size_t> writeSizes;
    std::optional<win::DWORD> failWrites;       // every WriteFile fails with this error
    bool takesNothing = false;                  // every WriteFile succeeds and writes 0 bytes
    std::size_t takesAtMost = ~std::size_t{0};  // every WriteFile writes at most this many bytes
    // GetStdHandle gives INVALID_HANDLE_VALUE, which is also the pseudo handle of the process itself.
    bool invalid = false;
    // A console: GetConsoleMode succeeds for it, and WriteConsoleW's text goes to `text`.
    bool console = false;
    std::u16string text;
    // A console handle of Windows before 8: no kernel handle, its value one less than a multiple of four.
    // Windows 7 refuses a handle list that holds one (ERROR_NO_SYSTEM_RESOURCES).
    bool consoleBefore8 = false;
};

struct File {
    std::string bytes;
    std::optional<win::DWORD> refuseOpen;  // CreateFileW fails with this error
    std::optional<win::DWORD> failWrites;  // WriteFile fails with this error
    std::optional<win::DWORD> shortWrite;  // WriteFile succeeds, writing only this many bytes
    // GetFileInformationByHandle says this size: another program cut the file after it was looked at.
    std::optional<std::uint64_t> lookedSize;
    // A large log: this many bytes come before `bytes`, which holds only its end; a read of them gets zeros.
    std::uint64_t bytesBefore = 0;
    // Its names (hard links): the count GetFileInformationByHandle says.
    win::DWORD names = 1;
    // Held by another program without write sharing until this time: CreateFileW fails with heldWith.
    win::ULONGLONG heldUntil = 0;
    win::DWORD heldWith = win::ERROR_SHARING_VIOLATION;
    struct Open {
        win::DWORD access, share, disposition, flags;
        bool security;
    };
    std::vector<Open> opens;
    std::vector<std::size_t> writeSizes;
};

// The log's append lock (the mutex named Global\ics-repair-log) as the fake models it: another run may hold
// it until a time of the virtual clock. Its calls fail by names of their own ("CreateMutexExW log",
// "WaitForMultipleObjects log", "ReleaseMutex log"), so that a test fails one lock and not the other.
struct LogLockState {
    std::optional<win::ULONGLONG> otherHoldsUntil;
    // The run that held it ended without releasing it: the wait that takes it says WAIT_ABANDONED.
    bool abandoned = false;
    bool held = false;
    int holds = 0;         // how often this run took it
    int creates = 0;       // CreateMutexExW calls for it
    std::string security;  // as DescribeSecurity reads it
    win::DWORD access = 0;
    // Each write to a log file, and whether the lock was held at it.
    std::vector<bool> writesHeld;
    // The owner of the lock that another holds (another run's, or another program's that made the name).
    Owner otherOwner = kAdministrators;
};

// A call that is to fail: the `occurrence`th call (from 1) of `name`, or every call when 0.
struct ProcessFailure {
    std::string name;
    int occurrence = 0;
    win::DWORD error = win::ERROR_ACCESS_DENIED;
};

// What one CreateProcessW call was given.
struct StartRequest {
    std::optional<std::u16string> application;
    std::u16string commandLine;
    bool inheritHandles = false;
    win::DWORD creationFlags = 0;
    bool environment = false;
    bool currentDirectory = false;
    win::DWORD startupFlags = 0;
    // What each handle of the startup record refers to ("stdin", "stderr", "pipe write", ...; "none" for
    // a null handle), and whether it was inheritable.
    std::string stdIn, stdOut, stdErr;
    bool stdInInheritable = false, stdOutInheritable = false, stdErrInheritable = false;
    // Every inheritable handle this process held at the call, by what it refers to.
    std::multiset<std::string> inheritable;
    // The extended startup record's handle list, as NameOf names them; nullopt without one.
    std::optional<std::vector<std::string>> handleList;
    // What the tool inherited, by what it refers to: the handle list's handles, or without one every
    // inheritable handle.
    std::multiset<std::string> inherited;
};

// What Sleep(INFINITE) throws: the thread that sleeps never wakes. A wait for a thread of the wrapper's
// that parks so then times out for ever; on the run's own thread it reaches the test.
struct ThreadParked {};

// One event the wrapper reported: what ReportEventW was given.
struct ReportedEvent {
    win::WORD type = 0;
    win::WORD category = 0;
    win::DWORD id = 0;
    std::vector<std::u16string> strings;
    bool userSid = false;
    win::DWORD dataSize = 0;
    bool rawData = false;
};

// A self-relative security descriptor as "owner S-1-5-32-544, DACL: S-1-5-18 0x100001, ..." (without an
// owner: "DACL: ..."), or "malformed".
std::string DescribeSecurity(const void* descriptor);

struct StagedThread;

class FakeProcessApi {
public:
    FakeProcessApi();
    ~FakeProcessApi();
    FakeProcessApi(const FakeProcessApi&) = delete;
    FakeProcessApi& operator=(const FakeProcessApi&) = delete;

    static FakeProcessApi& Current();

    std::u16string modulePath = u"C:\\Deploy\\ics-repair-run.exe";
    // Programs CreateProcessW can start, by full path, and what the one that runs does.
    std::set<std::u16string> executables = {u"C:\\Deploy\\ics-repair.exe"};
    ScriptedTool tool;
    // The runs after the first: the second start runs laterRuns[0], and so on; a start past their end runs
    // the last one again. A run's onToolRun(this fake, run from 0) changes the machine as the tool would.
    std::vector<ScriptedTool> laterRuns;
    std::function<void(FakeProcessApi&, int)> onToolRun;
    int toolRuns = 0;
    // The registry and the services that the checks read.
    Machine machine;

    // The wrapper's standard handles; nullopt for none.
    std::optional<StdDevice> stdIn = StdDevice{};
    std::optional<StdDevice> stdOut = StdDevice{};
    std::optional<StdDevice> stdErr = StdDevice{};

    // Files by full path; CreateFileW with OPEN_ALWAYS makes a missing one. Folders by full path, without
    // a trailing separator. GetFullPathNameW makes a path full on the current folder, and a drive-relative
    // one on the current folder of its drive (driveFolders, by upper-case letter; else the drive's root).
    std::map<std::u16string, File> files;
    std::set<std::u16string> folders;
    std::u16string currentFolder = u"C:\\Work";
    std::map<char16_t, std::u16string> driveFolders;

    win::SYSTEMTIME time = {2026, 12, 0, 20, 5, 35, 12, 345};
    // Virtual clock of the wrapper's waits, in milliseconds: Sleep moves it, GetTickCount64 reads it.
    win::ULONGLONG now = 1'000'000;
    // How far a ReadFile of the pipe moves the clock, and a CreateProcessW.
    win::ULONGLONG readTakesMs = 0;
    win::ULONGLONG createTakesMs = 0;
    std::u16string computerName = u"PC-0042";
    // The ANSI code page: 1252, 1251 (single byte) and 932 (double byte) are modelled.
    win::UINT ansiCodePage = 1252;

    ToolProcess process;
    // The tool's job has JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE now; every limit SetInformationJobObject set, in
    // order ("kill on close", "none").
    bool jobKillsOnClose = false;
    std::vector<std::string> jobLimits;
    OtherRun otherRun;
    bool lockHeld = false;  // this run holds the machine-wide lock
    // What the run lock was created with: its DACL as DescribeSecurity reads it, and the access asked for.
    std::string lockSecurity;
    win::DWORD lockAccess = 0;
    // The marker of a tool at work: what it was last created with, and the names asked for.
    std::string markerSecurity;
    win::DWORD markerAccess = 0;
    std::vector<std::u16string> markerNames;

    // The events reported to the event log, in order.
    std::vector<ReportedEvent> events;

    // The log: links (reparse points: junctions, symbolic links) by path, each to its target, a folder's
    // or a file's; an open follows a link in a folder above it always, and the final one unless
    // FILE_FLAG_OPEN_REPARSE_POINT is given. A log whose security grants no read (every open asking for
    // FILE_READ_DATA fails with 5). The cluster's name, which GetComputerNameExW gives for the name types
    // other than the physical ones (computerName is the node's own). The log's append lock.
    std::map<std::u16string, std::u16string> links;
    std::vector<File::Open> folderOpens;  // the opens of folders as themselves (FILE_FLAG_BACKUP_SEMANTICS)
    // Called after each open of a file that succeeds, with its path: the world changing meanwhile.
    std::function<void(FakeProcessApi&, const std::u16string&)> onFileOpen;
    // Called after each Sleep, and each wait on the console's event that times out: the world changing while
    // the run waits.
    std::function<void(FakeProcessApi&)> onSleep;
    // Called at each WriteFile to the wrapper's standard output, before it writes.
    std::function<void(FakeProcessApi&)> onStdOutWrite;
    // Called at each ReportEventW, before it reports.
    std::function<void(FakeProcessApi&)> onEvent;
    bool readDenied = false;
    std::u16string clusterName = u"CLUSTER-7";
    LogLockState logLock;

    // The handler of the console's signals the wrapper added (SetConsoleCtrlHandler), and how often it was
    // added and removed: a test calls it as Windows would, from onToolRun say.
    win::PHANDLER_ROUTINE consoleHandler = nullptr;
    int consoleHandlerAdds = 0;
    int consoleHandlerRemoves = 0;
    // The event the handler sets at the console's close (the unnamed manual-reset CreateEventExW makes),
    // and whether it is set. A signal due at a time of the virtual clock: a wait for the tool, or on that
    // event, that reaches the time calls the handler with it then, as Windows would on its own thread; so does
    // a close due while the end waits on the log's lock or its thread with that event.
    bool closedEventSet = false;
    struct DueSignal {
        win::ULONGLONG at;
        win::DWORD signal;
    };
    std::optional<DueSignal> dueSignal;
    // When a wait of the end (on the log's lock or its thread) took the due signal.
    std::optional<win::ULONGLONG> dueSignalCameAt;

    std::vector<ProcessFailure> failures;
    std::vector<std::string> calls;
    std::vector<StartRequest> starts;
    win::DWORD lastError = 0;

    // Handles still open (other than the standard ones), and misuse seen so far.
    std::vector<std::string> Problems() const;

    // Seam plumbing
    struct Handle {
        // "stdin", "stdout", "stderr", "pipe read", "pipe write", "error pipe read", "process", "thread", "file", ...
        std::string object;
        bool inheritable = false;
        std::u16string path;  // for files
    };
    // The handles to named objects (the locks, the marker), by value: the access each was opened with, and
    // the owner its object carries.
    struct Named {
        win::DWORD access = 0;
        Owner owner;
    };
    std::map<std::uintptr_t, Named> named;
    std::map<std::uintptr_t, Handle> handles;
    // A thread the wrapper started (CreateThread) for a call that may block. It runs cooperatively: its
    // function runs, to its end, when the thread is waited for and its blocking is over, `blocksFor` of the
    // virtual clock after its start (kForever: until CancelSynchronousIo, after which it runs with every
    // WriteFile and CreateFileW failing with ERROR_OPERATION_ABORTED). A thread never waited for again,
    // abandoned, never runs.
    // A thread never waited for by its handle (a writer of a standard handle) runs instead on a host thread of
    // its own, one thread at a time: whenever the run takes a lock or sleeps on a condition variable, each
    // such thread that can go on runs until it sleeps on a condition variable, makes a write that takes time
    // (writeBlocks) or ends. When the fake goes, a thread still blocked is unwound.
    struct WorkerThread {
        win::LPTHREAD_START_ROUTINE start = nullptr;
        void* parameter = nullptr;
        win::ULONGLONG startedAt = 0;
        win::ULONGLONG blocksFor = 0;
        bool cancelled = false;
        bool ran = false;
        bool staged = false;     // the log's thread of logThreadStallsAt
        bool waitedFor = false;  // by its handle
        std::thread host;
        const win::CONDITION_VARIABLE* asleepOn = nullptr;
        win::ULONGLONG busyUntil = 0;
        bool parked = false;  // it slept for ever (ThreadParked)
    };
    std::map<std::uintptr_t, WorkerThread> workers;  // by handle value
    // How long each write to a standard handle made on such a thread takes, in order; the writes after
    // them: none. kForever: it never ends.
    std::vector<win::ULONGLONG> writeBlocks;
    std::size_t writesMade = 0;
    // The thread whose turn it is (nullptr: the run's), what the run sleeps on, the lock holders (nullptr: the
    // run).
    WorkerThread* turn = nullptr;
    std::mutex turnLock;
    std::condition_variable turnChanged;
    const win::CONDITION_VARIABLE* runAsleepOn = nullptr;
    std::map<const win::SRWLOCK*, const WorkerThread*> lockHolders;
    bool unwinding = false;
    bool ioCancelled = false;  // while a cancelled thread runs
    // How long a thread started while this run holds the log's lock blocks: the log's calls on a share that
    // does not answer, whichever threads the run started before it. Unset: 0. Such threads are counted here.
    std::optional<win::ULONGLONG> logThreadBlocks;
    std::size_t logThreadsStarted = 0;
    // Its calls complete all the same: a cancel that came too late (CancelSynchronousIo succeeds).
    bool ioCompletesDespiteCancel = false;
    // The log's thread as a thread of its own, taking turns with the run's: its calls run from its start, and its
    // `logThreadStallsAt`th call (from 1) waits until CancelSynchronousIo (then it fails with
    // ERROR_OPERATION_ABORTED, that call alone, as Windows cancels only the call in progress) or until
    // ReturnStalledCall (the share answers at last, after the run gave the thread up); then it runs on.
    std::optional<int> logThreadStallsAt;
    void ReturnStalledCall();
    std::shared_ptr<StagedThread> staged;
    // The calls made on a thread of the wrapper's, as logged (they are in `calls` too).
    std::vector<std::string> threadCalls;
    bool onThread = false;  // while a thread's function runs
    std::vector<std::string> violations;
    std::vector<std::string> pipe;       // what the tool wrote and no ReadFile took yet
    std::vector<std::string> errorPipe;  // the same of the pipe for its standard error
    std::uintptr_t nextHandle = 0x100;
    std::map<std::string, int> callCounts;
    // The descriptors GetSecurityInfo allocated and LocalFree did not yet free.
    std::map<const void*, std::vector<std::uint8_t>> securityCopies;
    // Attribute lists initialized and not yet deleted, with the handle list each was given.
    struct AttributeList {
        const win::HANDLE* handles = nullptr;
        std::size_t count = 0;
        bool hasHandleList = false;
    };
    std::map<const void*, AttributeList> attributeLists;
    bool MarkerExists() const;
    // The owner of the marker while it exists: this run's, or the one another run or program made.
    std::optional<Owner> MarkerOwner() const;
    Owner ownMarkerOwner;  // the owner this run's marker was made with
    // A wrapper killed now would leave a tool that never runs and holds the marker: suspended, not ended,
    // and not in a job that dies with the wrapper.
    bool KilledWrapperWouldStrandTheTool() const;
    win::ULONGLONG emptyReadsGiven = 0;
    void DeliverDueWrites();
    void Log(std::string call);
    std::optional<win::DWORD> Fails(const std::string& name);
    std::string NameOf(win::HANDLE handle) const;
    win::ULONGLONG ToolEnd() const;
    // The tool, or what it started, holds the write end of the pipe for its standard output (error: for its
    // standard error).
    bool PipeWriteEndOpen(bool error = false) const;
};

}  // namespace fake
