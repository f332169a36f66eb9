#include "FakeProcessApi.h"

#include "FailingAllocator.h"
#include "Utf8.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <regex>
#include <thread>

namespace fake {

// A real thread that takes turns with the test's: only one of them runs at a time.
struct StagedThread {
    std::mutex mutex;
    std::condition_variable turned;
    bool threadsTurn = false;
    bool stalled = false;
    bool cancelled = false;
    bool ended = false;
    int calls = 0;
    std::thread thread;

    // Hands the turn to the thread until it stalls or ends.
    void Run() {
        std::unique_lock lock(mutex);
        threadsTurn = true;
        turned.notify_all();
        turned.wait(lock, [this] { return !threadsTurn; });
    }
    // On the thread: hands the turn back until it is given again.
    void Yield(bool end = false) {
        std::unique_lock lock(mutex);
        ended = end;
        threadsTurn = false;
        turned.notify_all();
        if (!end) turned.wait(lock, [this] { return threadsTurn; });
    }
};

namespace {

using namespace win;

FakeProcessApi* current = nullptr;

constexpr std::uintptr_t kStdIn = 0x10;
constexpr std::uintptr_t kStdOut = 0x20;
constexpr std::uintptr_t kStdErr = 0x30;
constexpr DWORD kBufferOverflow = 111;  // ERROR_BUFFER_OVERFLOW
constexpr DWORD kInvalidHandle = 6;     // ERROR_INVALID_HANDLE
constexpr DWORD kWaitFailed = 0xFFFFFFFF;
constexpr DWORD kInsufficientBuffer = 122;
constexpr DWORD kStillActive = 259;
// What a successful close leaves as the last error: a value no caller may mistake for its own failure.
constexpr DWORD kClosedError = 1234567;

// A console handle of Windows before 8 reaches the standard device it stands for.
std::uintptr_t Value(HANDLE handle) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    const std::uintptr_t device = value & ~std::uintptr_t{3};
    return (value & 3) == 3 && (device == kStdIn || device == kStdOut || device == kStdErr) ? device : value;
}

bool IsOldConsoleHandle(HANDLE handle) {
    return (reinterpret_cast<std::uintptr_t>(handle) & 3) == 3 && handle != INVALID_HANDLE_VALUE;
}

bool IsStandard(std::uintptr_t value) {
    return value == kStdIn || value == kStdOut || value == kStdErr;
}

BOOL Fail(DWORD error) {
    FakeProcessApi::Current().lastError = error;
    return 0;
}

HANDLE NewHandle(std::string object, bool inheritable, std::u16string path = {}) {
    auto& fp = FakeProcessApi::Current();
    const std::uintptr_t value = fp.nextHandle;
    fp.nextHandle += 4;
    fp.handles[value] = {std::move(object), inheritable, std::move(path)};
    return reinterpret_cast<HANDLE>(value);
}

FakeProcessApi::Handle* Find(HANDLE handle) {
    auto& fp = FakeProcessApi::Current();
    const auto found = fp.handles.find(Value(handle));
    return found == fp.handles.end() ? nullptr : &found->second;
}

// A handle to a named object: made now, with the owner its descriptor names, or opened as it was there
// already (the last error ERROR_ALREADY_EXISTS, as Windows says it), with the owner it carries.
HANDLE NamedHandle(std::string object, bool inheritable, DWORD access, std::optional<Owner> existing,
                   const Owner& made) {
    auto& fp = FakeProcessApi::Current();
    const HANDLE handle = NewHandle(std::move(object), inheritable);
    fp.named[Value(handle)] = {access, existing ? *existing : made};
    fp.lastError = existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    return handle;
}

StdDevice* DeviceOf(const std::string& object) {
    auto& fp = FakeProcessApi::Current();
    std::optional<StdDevice>* device = object == "stdin"    ? &fp.stdIn
                                       : object == "stdout" ? &fp.stdOut
                                       : object == "stderr" ? &fp.stdErr
                                                            : nullptr;
    return device != nullptr && device->has_value() ? &**device : nullptr;
}

std::string Narrow(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// What a handle given to the tool lets it reach: nothing unless it is inherited; a console handle of
// Windows before 8 reaches the console it shares, inherited or not, unless it is started detached.
std::string Reached(HANDLE handle, const std::set<std::uintptr_t>& inherited, bool detached) {
    const FakeProcessApi::Handle* found = Find(handle);
    if (found == nullptr) return {};
    if (IsOldConsoleHandle(handle)) return detached ? std::string() : found->object;
    if (inherited.count(Value(handle)) == 0) return {};
    return found->object;
}

// The tool's writes to what one of its standard handles reaches.
void Deliver(const std::string& object, const std::string& bytes) {
    if (bytes.empty()) return;
    auto& fp = FakeProcessApi::Current();
    if (object == "pipe write") {
        fp.pipe.push_back(bytes);
    } else if (object == "error pipe write") {
        fp.errorPipe.push_back(bytes);
    } else if (StdDevice* device = DeviceOf(object)) {
        device->bytes += bytes;
    }
}

bool IsPipeReadEnd(const FakeProcessApi::Handle& handle) {
    return handle.object == "pipe read" || handle.object == "error pipe read";
}

// This process holds the write end of the pipe for the tool's standard output, or error.
bool HoldsWriteEnd(bool error) {
    const std::string object = error ? "error pipe write" : "pipe write";
    for (const auto& [value, handle] : FakeProcessApi::Current().handles) {
        if (handle.object == object) return true;
    }
    return false;
}

// The tool's writes reach the pipe once its main thread runs.
void StartTool() {
    auto& fp = FakeProcessApi::Current();
    fp.process.suspended = false;
    fp.process.startedAt = fp.now;
    fp.DeliverDueWrites();
    if (fp.onToolRun) fp.onToolRun(fp, fp.process.run);
}

bool IsLead932(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// UTF-8 as Windows decodes it without MB_ERR_INVALID_CHARS: a malformed sequence becomes U+FFFD.
std::u16string DecodeUtf8(std::string_view bytes) {
    std::u16string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const int trail = lead < 0x80 ? 0 : lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
        char32_t c = trail == 0 ? lead : trail == 1 ? lead & 0x1F : trail == 2 ? lead & 0x0F : lead & 0x07;
        bool valid = trail >= 0 && i + static_cast<std::size_t>(trail) < bytes.size();
        for (int k = 1; valid && k <= trail; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            c = c << 6 | (next & 0x3F);
        }
        valid = valid && !(trail == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) &&
                !(trail == 3 && (c < 0x10000 || c > 0x10FFFF));
        if (!valid) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += static_cast<std::size_t>(trail) + 1;
    }
    return out;
}

// A small model of the code pages: enough to tell a single-byte page from a double-byte one.
std::optional<std::u16string> Decode(UINT codePage, std::string_view bytes) {
    if (codePage == CP_UTF8) return DecodeUtf8(bytes);
    std::u16string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
        } else if (codePage == 1252) {
            out += b == 0x80 ? u'\u20AC' : static_cast<char16_t>(b);  // the euro sign; the rest as Latin-1
        } else if (codePage == 1251) {
            out += b >= 0xC0 ? static_cast<char16_t>(0x0410 + (b - 0xC0)) : b == 0xA8 ? u'\u0401' : u'\uFFFD';
        } else if (codePage == 932) {
            if (b >= 0xA1 && b <= 0xDF) {
                out += static_cast<char16_t>(0xFF61 + (b - 0xA1));  // half-width katakana
            } else if (IsLead932(b) && i + 1 < bytes.size()) {
                const auto trail = static_cast<unsigned char>(bytes[++i]);
                out += static_cast<char16_t>(0x4E00 + ((b << 8) | trail) % 0x5000);
            } else {
                out += u'\uFFFD';
            }
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::string EncodeUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        AppendUtf8(out, c);
    }
    return out;
}

std::uint32_t Little(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// A SID's text, as Windows writes it: an authority of 2^32 or more in hexadecimal, 12 digits.
std::string SidText(const std::uint8_t* sid) {
    std::uint64_t authority = 0;
    for (int i = 2; i < 8; ++i) authority = authority << 8 | sid[i];
    std::string text = "S-" + std::to_string(sid[0]) + '-';
    if (authority >> 32 == 0) {
        text += std::to_string(authority);
    } else {
        constexpr char kDigits[] = "0123456789ABCDEF";
        text += "0x";
        for (int shift = 44; shift >= 0; shift -= 4) text += kDigits[(authority >> shift) & 0xF];
    }
    for (std::uint32_t k = 0; k < sid[1]; ++k) text += "-" + std::to_string(Little(sid + 8 + 4 * k, 4));
    return text;
}

std::vector<std::uint8_t> SidBytes(const std::string& text) {
    std::vector<std::uint64_t> parts;
    for (std::size_t at = 2; at < text.size();) {
        const std::size_t end = std::min(text.find('-', at), text.size());
        parts.push_back(std::stoull(text.substr(at, end - at)));
        at = end + 1;
    }
    std::vector<std::uint8_t> sid(8 + 4 * (parts.size() - 2));
    sid[0] = static_cast<std::uint8_t>(parts[0]);
    sid[1] = static_cast<std::uint8_t>(parts.size() - 2);
    // The authority: six bytes, most significant first.
    for (std::size_t b = 0; b < 6; ++b) sid[7 - b] = static_cast<std::uint8_t>(parts[1] >> (8 * b));
    for (std::size_t k = 2; k < parts.size(); ++k) {
        for (std::size_t b = 0; b < 4; ++b) sid[8 + 4 * (k - 2) + b] = static_cast<std::uint8_t>(parts[k] >> (8 * b));
    }
    return sid;
}

bool IsSid(const std::uint8_t* sid) {
    return sid[0] == 1 && Little(sid + 2, 4) == 0 && sid[6] == 0;
}

// The owner a new object gets from the descriptor it is created with: the one it names, or none, as Wine
// gives an object whose descriptor names no owner.
Owner OwnerIn(const void* descriptor) {
    if (descriptor == nullptr) return std::nullopt;
    const auto* sd = static_cast<const std::uint8_t*>(descriptor);
    const std::uint32_t at = Little(sd + 4, 4);
    if (at == 0) return std::nullopt;
    return SidText(sd + at);
}

// "owner SID, " when the descriptor names a well-formed owner; "" for none; nullopt when it is malformed.
std::optional<std::string> DescribeOwner(const std::uint8_t* sd, std::uint32_t aclEnd) {
    const std::uint32_t at = Little(sd + 4, 4);
    if (at == 0) return std::string();
    // Where the wrapper puts it: right after the DACL, and the descriptor's last part.
    if (at != aclEnd || !IsSid(sd + at)) return std::nullopt;
    return "owner " + SidText(sd + at) + ", ";
}

}  // namespace

// Reads a self-relative security descriptor as Windows would: "owner SID, DACL: SID MASK, ..." for an owner
// and a DACL of access-allowed ACEs and nothing else; a descriptor of any other form is "malformed".
std::string DescribeSecurity(const void* descriptor) {
    if (descriptor == nullptr) return "default";
    const auto* sd = static_cast<const std::uint8_t*>(descriptor);
    constexpr std::uint32_t kDaclPresent = 0x0004, kSelfRelative = 0x8000;
    // The bytes of padding (the header's second, the ACL's second and its last two) are zero.
    if (sd[0] != 1 || sd[1] != 0 || Little(sd + 2, 2) != (kDaclPresent | kSelfRelative) || Little(sd + 8, 4) != 0 ||
        Little(sd + 12, 4) != 0) {
        return "malformed";
    }
    const std::uint8_t* acl = sd + Little(sd + 16, 4);
    const std::uint32_t aclSize = Little(acl + 2, 2);
    const std::uint32_t count = Little(acl + 4, 2);
    if (acl[0] != 2 || acl[1] != 0 || Little(acl + 6, 2) != 0 || aclSize < 8) return "malformed";
    const std::optional<std::string> owner = DescribeOwner(sd, Little(sd + 16, 4) + aclSize);
    if (!owner) return "malformed";
    std::string text = *owner + "DACL:";
    std::uint32_t offset = 8;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* ace = acl + offset;
        const std::uint32_t aceSize = Little(ace + 2, 2);
        const std::uint8_t* sid = ace + 8;
        const std::uint32_t subCount = sid[1];
        // The identifier authority is six bytes, most significant first; the ones used here fit the last.
        if (ace[0] != 0 || ace[1] != 0 || sid[0] != 1 || aceSize != 8 + 8 + 4 * subCount ||
            offset + aceSize > aclSize || Little(sid + 2, 4) != 0 || sid[6] != 0) {
            return "malformed";
        }
        char mask[16];
        std::snprintf(mask, sizeof mask, "0x%X", Little(ace + 4, 4));
        text += (i == 0 ? " S-1-" : ", S-1-") + std::to_string(sid[7]);
        for (std::uint32_t k = 0; k < subCount; ++k) text += "-" + std::to_string(Little(sid + 8 + 4 * k, 4));
        text += std::string(" ") + mask;
        offset += aceSize;
    }
    return offset == aclSize ? text : "malformed";
}

void UnwindThreads();

FakeProcessApi::FakeProcessApi() {
    if (current != nullptr) std::abort();
    current = this;
    // A program started by another with inheritance (an engine, a shell) may well hold inheritable
    // standard handles: the worst case.
    handles[kStdIn] = {"stdin", true, {}};
    handles[kStdOut] = {"stdout", true, {}};
    handles[kStdErr] = {"stderr", true, {}};
}

FakeProcessApi::~FakeProcessApi() {
    if (staged) {
        if (!staged->ended) staged->Run();
        staged->thread.join();
    }
    UnwindThreads();
    current = nullptr;
}

FakeProcessApi& FakeProcessApi::Current() {
    if (current == nullptr) {
        std::fputs("the wrapper's seam was called without a FakeProcessApi\n", stderr);
        std::abort();
    }
    return *current;
}

std::vector<std::string> FakeProcessApi::Problems() const {
    std::vector<std::string> problems = violations;
    for (const auto& [value, handle] : handles) {
        if (!IsStandard(value)) problems.push_back("still open: " + handle.object);
    }
    if (lockHeld) problems.push_back("the run lock is still held");
    if (logLock.held) problems.push_back("the log's lock is still held");
    if (!securityCopies.empty()) problems.push_back("a security descriptor was not freed");

    if (!attributeLists.empty()) problems.push_back("an attribute list was not deleted");
    if (consoleHandler != nullptr) problems.push_back("the console's handler is still added");
    return problems;
}

bool FakeProcessApi::MarkerExists() const {
    return MarkerOwner().has_value();
}

std::optional<Owner> FakeProcessApi::MarkerOwner() const {
    for (const auto& [value, handle] : handles) {
        if (handle.object == "tool marker") return named.at(value).owner;
    }
    if (process.holdsMarker && ToolEnd() > now) return ownMarkerOwner;
    if (otherRun.toolWorksUntil && *otherRun.toolWorksUntil > now) return otherRun.markerOwner;
    return std::nullopt;
}

void FakeProcessApi::DeliverDueWrites() {
    if (!process.created || process.suspended || process.wrote) return;
    const ULONGLONG due = process.startedAt + tool.writesAfter;
    if (now < due || ToolEnd() < due) return;
    process.wrote = true;
    for (const std::string& bytes : tool.stdOutWrites) Deliver(process.stdOut, bytes);
    Deliver(process.stdErr, tool.stdErr);
    // Empty writes stand in the pipe before its last write, so that a read of what it holds meets them.
    if (tool.emptyWrites != 0 && process.stdOut == "pipe write" && !pipe.empty()) {
        const std::size_t count = tool.emptyWrites == kForever ? 1 : tool.emptyWrites;
        pipe.insert(pipe.end() - 1, count, std::string());
    }
}

ULONGLONG FakeProcessApi::ToolEnd() const {
    if (process.endedAt) return *process.endedAt;
    if (process.suspended || tool.runsFor == kForever) return kForever;
    return process.startedAt + tool.runsFor;
}

bool FakeProcessApi::PipeWriteEndOpen(bool error) const {
    if (!process.created || (error ? process.stdErr != "error pipe write" : process.stdOut != "pipe write"))
        return false;
    if (error && tool.closesStdErrAtStart) return false;
    if (ToolEnd() > now && !(tool.closesOutputs && process.wrote)) return true;
    if (tool.pipeHeldFor == 0) return false;
    const ULONGLONG startedEnd = process.startedEndedAt         ? *process.startedEndedAt
                                 : tool.pipeHeldFor == kForever ? kForever
                                                                : process.startedAt + tool.pipeHeldFor;
    return startedEnd > now;
}

bool FakeProcessApi::KilledWrapperWouldStrandTheTool() const {
    return process.created && process.suspended && !process.endedAt && process.holdsMarker &&
           !(process.inJob && jobKillsOnClose);
}

void FakeProcessApi::Log(std::string call) {
    // Checked before every call, so at every moment a wrapper could be killed at.
    constexpr const char* kStranded = "a wrapper killed now would leave a suspended tool that holds the marker";
    if (KilledWrapperWouldStrandTheTool() &&
        std::find(violations.begin(), violations.end(), kStranded) == violations.end()) {
        violations.emplace_back(kStranded);
    }
    if (staged && std::this_thread::get_id() == staged->thread.get_id()) {
        ioCancelled = false;
        if (++staged->calls == logThreadStallsAt) {
            staged->stalled = true;
            onThread = false;
            staged->Yield();
            onThread = true;
            staged->stalled = false;
            ioCancelled = staged->cancelled && !ioCompletesDespiteCancel;
        }
    }
    if (onThread) threadCalls.push_back(call);
    calls.push_back(std::move(call));
}

void FakeProcessApi::ReturnStalledCall() {
    if (staged && staged->stalled) staged->Run();
}

std::optional<DWORD> FakeProcessApi::Fails(const std::string& name) {
    const int count = ++callCounts[name];
    for (const ProcessFailure& failure : failures) {
        if (failure.name == name && (failure.occurrence == 0 || failure.occurrence == count)) return failure.error;
    }
    return std::nullopt;
}

std::string FakeProcessApi::NameOf(HANDLE handle) const {
    if (handle == nullptr) return "none";
    const auto found = handles.find(Value(handle));
    if (found == handles.end()) return "unknown";
    return IsStandard(found->first) ? found->second.object : found->second.object + " copy";
}

// The log's model: links, folders opened as themselves, reads at an offset, the append lock.
namespace {

constexpr char16_t kLogLockName[] = u"Global\\ics-repair-log";

std::u16string WithoutSeparator(std::u16string path) {
    while (path.size() > 1 && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
    return path;
}

// Where an open of `path` lands: a link in a folder above is always followed, the final one unless the
// open asks for the reparse point itself.
std::u16string FollowLinks(const std::u16string& given, DWORD flags) {
    const auto& links = FakeProcessApi::Current().links;
    std::u16string path = given;
    const std::u16string bare = WithoutSeparator(path);
    const std::size_t cut = bare.find_last_of(u"\\/");
    if (cut != std::u16string::npos) {
        const auto folder = links.find(bare.substr(0, cut));
        if (folder != links.end()) path = folder->second + path.substr(cut);
    }
    const auto self = links.find(WithoutSeparator(path));
    if (self != links.end() && (flags & FILE_FLAG_OPEN_REPARSE_POINT) == 0) {
        path = self->second + path.substr(WithoutSeparator(path).size());
    }
    return path;
}

// The current folder of a drive: the process's own on its drive, the one driveFolders names, or the root.
std::u16string FolderOfDrive(char16_t drive) {
    const auto& fp = FakeProcessApi::Current();
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    if (upper(fp.currentFolder[0]) == upper(drive)) return fp.currentFolder;
    const auto named = fp.driveFolders.find(upper(drive));
    return named != fp.driveFolders.end() ? named->second : std::u16string{drive, u':', u'\\'};
}

// A path made full as Windows makes it: on the current folder (of its drive), '/' as '\', runs of
// separators as one, "." and ".." taken away, and without a final separator, the final name's trailing
// blanks and periods gone. "\\?\" paths as they are.
std::u16string FullPath(std::u16string path) {
    if (path.rfind(u"\\\\?\\", 0) == 0) return path;
    for (char16_t& c : path) c = c == u'/' ? u'\\' : c;
    std::u16string root;
    std::u16string rest;
    if (path.rfind(u"\\\\", 0) == 0) {
        const std::size_t server = path.find(u'\\', 2);
        const std::size_t share = server == std::u16string::npos ? server : path.find(u'\\', server + 1);
        root = path.substr(0, share);
        rest = share == std::u16string::npos ? u"" : path.substr(share);
    } else if (path.size() >= 2 && path[1] == u':') {
        const bool absolute = path.size() >= 3 && path[2] == u'\\';
        const std::u16string base = absolute ? path.substr(0, 2) : FolderOfDrive(path[0]);
        root = base.substr(0, 2);
        const std::u16string tail = path.substr(2);
        rest = absolute ? tail : tail.empty() ? base.substr(2) : base.substr(2) + u"\\" + tail;
    } else {
        const std::u16string& folder = FakeProcessApi::Current().currentFolder;
        root = folder.substr(0, 2);
        rest = path[0] == u'\\' ? path : folder.substr(2) + u"\\" + path;
    }
    bool endsInSeparator = rest.empty() || rest.back() == u'\\';
    std::vector<std::u16string> names;
    for (std::size_t at = 0; at <= rest.size();) {
        const std::size_t end = std::min(rest.find(u'\\', at), rest.size());
        const std::u16string name = rest.substr(at, end - at);
        if (name == u"..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != u".") {
            names.push_back(name);
        }
        at = end + 1;
    }
    if (!endsInSeparator && !names.empty()) {
        std::u16string& last = names.back();
        while (!last.empty() && (last.back() == u' ' || last.back() == u'.')) last.pop_back();
        if (last.empty()) {
            names.pop_back();
            endsInSeparator = true;
        }
    }
    std::u16string full = root;
    for (const std::u16string& name : names) full += u"\\" + name;
    if (endsInSeparator || names.empty()) full += u'\\';
    return full;
}

bool IsFolder(const std::u16string& path) {
    const auto& fp = FakeProcessApi::Current();
    const std::u16string bare = WithoutSeparator(path);
    const auto link = fp.links.find(bare);
    if (fp.folders.count(bare) != 0 || (link != fp.links.end() && fp.folders.count(link->second) != 0)) return true;
    // A folder the test did not name holds the files in it.
    for (const auto& [file, contents] : fp.files) {
        if (file.size() > bare.size() && file.compare(0, bare.size(), bare) == 0 &&
            (file[bare.size()] == u'\\' || file[bare.size()] == u'/')) {
            return true;
        }
    }
    return false;
}

std::optional<DWORD> LinkAttributes(const std::u16string& path) {
    const auto& fp = FakeProcessApi::Current();
    if (fp.links.count(WithoutSeparator(path)) == 0) return std::nullopt;
    return FILE_ATTRIBUTE_REPARSE_POINT | (IsFolder(path) ? FILE_ATTRIBUTE_DIRECTORY : 0);
}

// A folder opened with FILE_FLAG_BACKUP_SEMANTICS, as itself or through a link.
HANDLE OpenFolder(const std::u16string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    auto& fp = FakeProcessApi::Current();
    fp.folderOpens.push_back({access, share, disposition, flags, false});
    if (disposition != OPEN_EXISTING || (access & ~(FILE_READ_ATTRIBUTES | SYNCHRONIZE)) != 0) {
        fp.violations.push_back("a folder opened for more than a look at it");
    }
    if (!IsFolder(path)) {
        fp.lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    return NewHandle("folder", false, WithoutSeparator(path));
}

bool IsFileHandle(HANDLE handle) {
    const FakeProcessApi::Handle* found = Find(handle);
    return found != nullptr && found->object == "file";
}

bool IsLogLock(HANDLE handle) {
    const FakeProcessApi::Handle* found = Find(handle);
    return found != nullptr && found->object == "log mutex";
}

// A read of a log file: only at an offset, of a handle opened with read access.
BOOL ReadLogFile(HANDLE file, void* buffer, DWORD size, DWORD* read, void* overlapped) {
    auto& fp = FakeProcessApi::Current();
    const FakeProcessApi::Handle* handle = Find(file);
    const File& log = fp.files[handle->path];
    if (log.opens.empty() || (log.opens.back().access & FILE_READ_DATA) == 0) {
        fp.violations.push_back("ReadFile of a log opened without read access");
        return Fail(ERROR_ACCESS_DENIED);
    }
    if (overlapped == nullptr) {
        fp.violations.push_back("ReadFile of a log without an offset");
        return Fail(87);
    }
    if (auto error = fp.Fails("ReadFile log")) return Fail(*error);
    const auto* at = static_cast<const OVERLAPPED*>(overlapped);
    const std::uint64_t offset = std::uint64_t{at->OffsetHigh} << 32 | at->Offset;
    if (at->hEvent != nullptr) fp.violations.push_back("ReadFile of a log with an event");
    const std::uint64_t end = log.bytesBefore + log.bytes.size();
    const std::size_t count = offset >= end ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(size, end - offset));
    auto* into = static_cast<char*>(buffer);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t byte = offset + i;
        into[i] = byte < log.bytesBefore ? '\0' : log.bytes[static_cast<std::size_t>(byte - log.bytesBefore)];
    }
    *read = static_cast<DWORD>(count);
    return 1;
}

HANDLE CreateLogLock(SECURITY_ATTRIBUTES* attributes, DWORD access) {
    auto& fp = FakeProcessApi::Current();
    ++fp.logLock.creates;
    fp.logLock.access = access;
    fp.logLock.security = attributes != nullptr ? DescribeSecurity(attributes->lpSecurityDescriptor) : "default";
    if (auto error = fp.Fails("CreateMutexExW log")) {
        fp.lastError = *error;
        return nullptr;
    }
    const bool exists = fp.logLock.otherHoldsUntil.has_value() || fp.logLock.abandoned;
    return NamedHandle("log mutex", false, access, exists ? std::optional<Owner>(fp.logLock.otherOwner) : std::nullopt,
                       attributes != nullptr ? OwnerIn(attributes->lpSecurityDescriptor) : std::nullopt);
}

DWORD WaitForLogLock(DWORD milliseconds) {
    auto& fp = FakeProcessApi::Current();
    if (fp.logLock.held) fp.violations.push_back("a second wait for the log's lock");
    if (milliseconds == INFINITE) fp.violations.push_back("an endless wait for the log's lock");
    const ULONGLONG free = fp.logLock.otherHoldsUntil.value_or(fp.now);
    if (free > fp.now && free - fp.now > milliseconds) {
        fp.now += milliseconds;
        return WAIT_TIMEOUT;
    }
    fp.now = std::max(fp.now, free);
    fp.logLock.held = true;
    ++fp.logLock.holds;
    const bool abandoned = fp.logLock.abandoned;
    fp.logLock.abandoned = false;
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

BOOL ReleaseLogLock() {
    auto& fp = FakeProcessApi::Current();
    if (!fp.logLock.held) {
        fp.violations.push_back("ReleaseMutex of the log's lock, not held");
        return Fail(288);
    }
    if (auto error = fp.Fails("ReleaseMutex log")) return Fail(*error);
    fp.logLock.held = false;
    return 1;
}

}  // namespace

}  // namespace fake

namespace fake {

namespace {

// A handle of this process put into the tool's: only the marker goes so, from this process.
BOOL GiveTheTool(HANDLE sourceProcess, HANDLE source, HANDLE* target, DWORD options) {
    auto& fp = FakeProcessApi::Current();
    const FakeProcessApi::Handle* given = Find(source);
    if (sourceProcess != INVALID_HANDLE_VALUE || given == nullptr || given->object != "tool marker" ||
        options != DUPLICATE_SAME_ACCESS) {
        fp.violations.push_back("DuplicateHandle into the tool of what is not this process's marker");
    }
    if (auto error = fp.Fails("DuplicateHandle")) return Fail(*error);
    if (!fp.process.created || fp.process.endedAt) return Fail(ERROR_ACCESS_DENIED);
    fp.process.holdsMarker = true;
    fp.process.markedSuspended = fp.process.suspended;
    fp.process.markedInKillOnClose = fp.process.inJob && fp.jobKillsOnClose;
    *target = reinterpret_cast<HANDLE>(std::uintptr_t{0x7000});  // a value in the tool's own table
    return 1;
}

}  // namespace

// A wait for a thread of the wrapper's: it ends when the thread's blocking does, and the thread's function
// runs then.

DWORD WaitForWorker(FakeProcessApi::WorkerThread& worker, DWORD milliseconds) {
    auto& fp = FakeProcessApi::Current();
    if (worker.staged) {
        if (!fp.staged->ended && !fp.staged->cancelled) {
            if (milliseconds == INFINITE)
                fp.violations.push_back("WaitForSingleObject would wait forever for a stalled thread");
            fp.now += milliseconds;
            return WAIT_TIMEOUT;
        }
        if (!fp.staged->ended) fp.staged->Run();
        return WAIT_OBJECT_0;
    }
    worker.waitedFor = true;
    if (worker.ran) return WAIT_OBJECT_0;
    if (worker.parked) {
        if (milliseconds == INFINITE)
            fp.violations.push_back("WaitForSingleObject would wait forever for a parked thread");
        fp.now += milliseconds == INFINITE ? 0 : milliseconds;
        return milliseconds == INFINITE ? kWaitFailed : WAIT_TIMEOUT;
    }
    ULONGLONG end = worker.cancelled ? fp.now : kForever;
    if (!worker.cancelled && worker.blocksFor != kForever) end = std::max(fp.now, worker.startedAt + worker.blocksFor);
    if (end == kForever && milliseconds == INFINITE) {
        fp.violations.push_back("WaitForSingleObject would wait forever for a blocked thread");
        fp.lastError = kInvalidHandle;
        return kWaitFailed;
    }
    if (end > fp.now && (milliseconds == INFINITE ? false : end - fp.now > milliseconds)) {
        fp.now += milliseconds;
        return WAIT_TIMEOUT;
    }
    fp.now = end;
    worker.ran = true;
    fp.ioCancelled = worker.cancelled && !fp.ioCompletesDespiteCancel;
    fp.onThread = true;
    try {
        // The thread's own allocations are the wrapper's, and may fail as the wrapper's do.
        const AllocationScopeSuspended asTheWrapper;
        worker.start(worker.parameter);
    } catch (const ThreadParked&) {
        worker.ran = false;
        worker.parked = true;
        fp.onThread = false;
        return WAIT_TIMEOUT;
    }
    fp.onThread = false;
    fp.ioCancelled = false;
    return WAIT_OBJECT_0;
}

// A wait of the end on the log's lock (worker null) or a thread, and on the console's event: whether the event
// wakes it first, set already or by a close due before the lock or the thread is free. The handler holds the
// process on a thread of its own: the run's clock goes on from the signal.
bool CloseComesFirst(FakeProcessApi::WorkerThread* worker, DWORD milliseconds) {
    auto& fp = FakeProcessApi::Current();
    ULONGLONG free = kForever;
    if (worker != nullptr) worker->waitedFor = true;
    if (worker == nullptr) {
        free = fp.logLock.otherHoldsUntil.value_or(fp.now);
    } else if (worker->staged) {
        free = fp.staged->ended || fp.staged->cancelled ? fp.now : kForever;
    } else if (worker->ran || worker->cancelled) {
        free = fp.now;
    } else if (!worker->parked && worker->blocksFor != kForever) {
        free = std::max(fp.now, worker->startedAt + worker->blocksFor);
    }
    if (free <= fp.now) return false;
    if (fp.closedEventSet) return true;
    const ULONGLONG until = milliseconds == INFINITE ? kForever : fp.now + milliseconds;
    if (!fp.dueSignal || fp.dueSignal->signal != CTRL_CLOSE_EVENT || fp.dueSignal->at >= std::min(free, until)) {
        return false;
    }
    const FakeProcessApi::DueSignal due = *fp.dueSignal;
    fp.dueSignal.reset();
    fp.now = due.at;
    if (fp.consoleHandler != nullptr) fp.consoleHandler(due.signal);
    fp.now = due.at;
    fp.dueSignalCameAt = due.at;
    return fp.closedEventSet;
}

bool IsClosedEvent(HANDLE handle) {
    const FakeProcessApi::Handle* found = Find(handle);
    return found != nullptr && found->object == "closed event";
}

HANDLE CreateClosedEvent(SECURITY_ATTRIBUTES* attributes, DWORD flags, DWORD access) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("CreateEventExW(unnamed)");
    if (attributes != nullptr || flags != CREATE_EVENT_MANUAL_RESET || access != (EVENT_MODIFY_STATE | SYNCHRONIZE)) {
        fp.violations.push_back("the console's event is not an unnamed manual-reset event to set and wait on");
    }
    if (auto error = fp.Fails("CreateEventExW unnamed")) return Fail(*error), nullptr;
    fp.closedEventSet = false;
    return NewHandle("closed event", false);
}

// A wait on the tool's process (`tool`, or none), on the console's event (`closed`, or none), or on both, in
// that order: WAIT_OBJECT_0 for the first that is signalled, the tool first. A signal due within the wait
// comes at its time.
DWORD WaitForTool(HANDLE tool, HANDLE closed, DWORD milliseconds) {
    auto& fp = FakeProcessApi::Current();
    const DWORD closedIndex = tool != nullptr ? 1 : 0;
    for (;;) {
        if (tool != nullptr && fp.process.suspended && !fp.process.endedAt) {
            fp.violations.push_back("a wait for a tool never resumed");
        }
        const ULONGLONG ends = tool != nullptr ? fp.ToolEnd() : kForever;
        if (ends <= fp.now) return WAIT_OBJECT_0;
        if (closed != nullptr && fp.closedEventSet) return WAIT_OBJECT_0 + closedIndex;
        const ULONGLONG until = milliseconds == INFINITE ? kForever : fp.now + milliseconds;
        if (fp.dueSignal && fp.dueSignal->at < std::min(ends, until)) {
            const DWORD signal = fp.dueSignal->signal;
            const ULONGLONG waited = fp.dueSignal->at - fp.now;
            fp.now = fp.dueSignal->at;
            fp.dueSignal.reset();
            if (milliseconds != INFINITE) milliseconds -= static_cast<DWORD>(waited);
            if (fp.consoleHandler != nullptr) fp.consoleHandler(signal);
            continue;
        }
        if (ends == kForever && until == kForever) {
            fp.violations.push_back("a wait for the tool that would wait forever");
            fp.lastError = kInvalidHandle;
            return kWaitFailed;
        }
        if (ends <= until) {
            fp.now = ends;
            return WAIT_OBJECT_0;
        }
        fp.now = until;
        if (tool == nullptr && fp.onSleep) fp.onSleep(fp);
        return WAIT_TIMEOUT;
    }
}

// The threads never waited for by their handle, each on a host thread of its own, taking turns with the run.
namespace {

struct Unwound {};

using Worker = FakeProcessApi::WorkerThread;

bool CanGoOn(const Worker& worker) {
    const auto& fp = FakeProcessApi::Current();
    return !worker.waitedFor && !worker.ran && worker.asleepOn == nullptr && worker.busyUntil <= fp.now &&
           worker.startedAt + worker.blocksFor <= fp.now;
}

// Gives the thread its turn, until it blocks or ends.
void RunTurn(Worker& worker) {
    auto& fp = FakeProcessApi::Current();
    if (!worker.host.joinable()) {
        worker.host = std::thread([&fp, &worker] {
            {
                std::unique_lock<std::mutex> lock(fp.turnLock);
                fp.turnChanged.wait(lock, [&] { return fp.turn == &worker; });
            }
            try {
                worker.start(worker.parameter);
            } catch (const Unwound&) {
            }
            worker.ran = true;
            const std::lock_guard<std::mutex> lock(fp.turnLock);
            fp.turn = nullptr;
            fp.turnChanged.notify_all();
        });
    }
    std::unique_lock<std::mutex> lock(fp.turnLock);
    fp.turn = &worker;
    fp.onThread = true;
    fp.turnChanged.notify_all();
    fp.turnChanged.wait(lock, [&] { return fp.turn == nullptr; });
    fp.onThread = false;
}

// On a thread whose turn it is: gives the turn back until it is given again.
void BlockThisThread() {
    auto& fp = FakeProcessApi::Current();
    Worker& worker = *fp.turn;
    std::unique_lock<std::mutex> lock(fp.turnLock);
    fp.turn = nullptr;
    fp.turnChanged.notify_all();
    fp.turnChanged.wait(lock, [&] { return fp.turn == &worker; });
    if (fp.unwinding) throw Unwound{};
}

void RunThreadsThatCanGoOn() {
    auto& fp = FakeProcessApi::Current();
    for (bool ran = true; ran;) {
        ran = false;
        for (auto& [value, worker] : fp.workers) {
            if (!CanGoOn(worker)) continue;
            RunTurn(worker);
            ran = true;
        }
    }
}

// The first moment a thread's write ends, after now.
ULONGLONG NextWriteEnd() {
    ULONGLONG next = kForever;
    for (const auto& [value, worker] : FakeProcessApi::Current().workers) {
        if (worker.host.joinable() && !worker.ran && worker.asleepOn == nullptr)
            next = std::min(next, worker.busyUntil);
    }
    return next;
}

// A write to a standard handle on such a thread takes its time, and is logged at its end.
void WriteTakesItsTime(HANDLE handle) {
    auto& fp = FakeProcessApi::Current();
    const FakeProcessApi::Handle* found = Find(handle);
    if (fp.turn == nullptr || found == nullptr || DeviceOf(found->object) == nullptr) return;
    const std::size_t index = fp.writesMade++;
    const ULONGLONG takes = index < fp.writeBlocks.size() ? fp.writeBlocks[index] : 0;
    if (takes == 0) return;
    fp.turn->busyUntil = takes == kForever ? kForever : fp.now + takes;
    BlockThisThread();
}

}  // namespace

void UnwindThreads() {
    auto& fp = FakeProcessApi::Current();
    fp.unwinding = true;
    for (auto& [value, worker] : fp.workers) {
        if (!worker.host.joinable()) continue;
        if (!worker.ran) RunTurn(worker);
        worker.host.join();
    }
}

}  // namespace fake

// The seam, answered from the fake's state.
namespace win {

using fake::FakeProcessApi;

DWORD GetLastError() {
    return FakeProcessApi::Current().lastError;
}

void SetLastError(DWORD dwErrCode) {
    FakeProcessApi::Current().lastError = dwErrCode;
}

void GetSystemTime(SYSTEMTIME* lpSystemTime) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("GetSystemTime");
    *lpSystemTime = fp.time;
}

ULONGLONG GetTickCount64() {
    return FakeProcessApi::Current().now;
}

void Sleep(DWORD dwMilliseconds) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("Sleep(" + std::to_string(dwMilliseconds) + ")");
    if (dwMilliseconds == INFINITE) throw fake::ThreadParked{};
    fp.now += dwMilliseconds;
    if (fp.onSleep) fp.onSleep(fp);
}

BOOL GetConsoleMode(HANDLE hConsoleHandle, DWORD* lpMode) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("GetConsoleMode(" + fp.NameOf(hConsoleHandle) + ")");
    const FakeProcessApi::Handle* handle = fake::Find(hConsoleHandle);
    fake::StdDevice* device = handle == nullptr ? nullptr : fake::DeviceOf(handle->object);
    if (device == nullptr || !device->console) return fake::Fail(fake::kInvalidHandle);
    if (auto error = fp.Fails("GetConsoleMode")) return fake::Fail(*error);
    *lpMode = 3;  // ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT
    return 1;
}

BOOL WriteConsoleW(HANDLE hConsoleOutput, const WCHAR* lpBuffer, DWORD nNumberOfCharsToWrite,
                   DWORD* lpNumberOfCharsWritten, void* lpReserved) {
    auto& fp = FakeProcessApi::Current();
    fake::WriteTakesItsTime(hConsoleOutput);
    fp.Log("WriteConsoleW(" + fp.NameOf(hConsoleOutput) + ", " + std::to_string(nNumberOfCharsToWrite) + ")");
    if (lpNumberOfCharsWritten != nullptr) *lpNumberOfCharsWritten = 0;
    if (fp.ioCancelled) return fake::Fail(ERROR_OPERATION_ABORTED);
    if (lpReserved != nullptr) fp.violations.push_back("WriteConsoleW reserved");
    const FakeProcessApi::Handle* handle = fake::Find(hConsoleOutput);
    fake::StdDevice* device = handle == nullptr ? nullptr : fake::DeviceOf(handle->object);
    // As on Windows: a file or a pipe is no console.
    if (device == nullptr || !device->console) return fake::Fail(fake::kInvalidHandle);
    if (auto error = fp.Fails("WriteConsoleW")) return fake::Fail(*error);
    device->writeSizes.push_back(nNumberOfCharsToWrite);
    if (device->failWrites) return fake::Fail(*device->failWrites);
    // Windows before 8: the text passes through the console's heap of 64 KB, and fails when it does not fit.
    if (nNumberOfCharsToWrite >= 32 * 1024) return fake::Fail(8);  // ERROR_NOT_ENOUGH_MEMORY
    if (device->takesNothing) return 1;
    device->text.append(lpBuffer, nNumberOfCharsToWrite);
    if (lpNumberOfCharsWritten != nullptr) *lpNumberOfCharsWritten = nNumberOfCharsToWrite;
    return 1;
}

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE HandlerRoutine, BOOL Add) {
    auto& fp = FakeProcessApi::Current();
    fp.Log(std::string("SetConsoleCtrlHandler(") + (Add ? "add" : "remove") + ")");
    if (HandlerRoutine == nullptr) fp.violations.push_back("SetConsoleCtrlHandler without a handler");
    if (auto error = fp.Fails("SetConsoleCtrlHandler")) return fake::Fail(*error);
    if (Add) {
        if (fp.consoleHandler != nullptr) fp.violations.push_back("a second console handler");
        fp.consoleHandler = HandlerRoutine;
        ++fp.consoleHandlerAdds;
        return 1;
    }
    if (fp.consoleHandler != HandlerRoutine) return fake::Fail(ERROR_INVALID_PARAMETER);
    fp.consoleHandler = nullptr;
    ++fp.consoleHandlerRemoves;
    return 1;
}

BOOL GetCPInfo(UINT CodePage, CPINFO* lpCPInfo) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("GetCPInfo(" + std::to_string(CodePage) + ")");
    if (auto error = fp.Fails("GetCPInfo")) return fake::Fail(*error);
    *lpCPInfo = CPINFO{1, {'?', 0}, {}};
    // The lead bytes of 932, in pairs, as Windows gives them.
    if (CodePage == 932) *lpCPInfo = CPINFO{2, {'?', 0}, {0x81, 0x9F, 0xE0, 0xFC}};
    return 1;
}

UINT GetACP() {
    return FakeProcessApi::Current().ansiCodePage;
}

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, const char* lpMultiByteStr, int cbMultiByte, WCHAR* lpWideCharStr,
                        int cchWideChar) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("MultiByteToWideChar(" + std::to_string(CodePage) + ", " + std::to_string(cchWideChar) + ")");
    if (dwFlags != 0 || cbMultiByte <= 0) fp.violations.push_back("MultiByteToWideChar arguments");
    if (auto error = fp.Fails("MultiByteToWideChar")) {
        fp.lastError = *error;
        return 0;
    }
    const std::optional<std::u16string> wide =
        fake::Decode(CodePage, std::string_view(lpMultiByteStr, static_cast<std::size_t>(cbMultiByte)));
    if (!wide) {
        fp.lastError = 87;  // ERROR_INVALID_PARAMETER: a code page the fake does not model
        return 0;
    }
    const int size = static_cast<int>(wide->size());
    if (cchWideChar == 0) return size;
    if (cchWideChar < size) {
        fp.lastError = fake::kInsufficientBuffer;
        return 0;
    }
    std::memcpy(lpWideCharStr, wide->data(), wide->size() * sizeof(WCHAR));
    return size;
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, const WCHAR* lpWideCharStr, int cchWideChar, char* lpMultiByteStr,
                        int cbMultiByte, const char* lpDefaultChar, BOOL* lpUsedDefaultChar) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("WideCharToMultiByte(" + std::to_string(CodePage) + ", " + std::to_string(cbMultiByte) + ")");
    // For UTF-8 Windows takes no default character.
    if (CodePage != CP_UTF8 || dwFlags != 0 || cchWideChar <= 0 || lpDefaultChar != nullptr ||
        lpUsedDefaultChar != nullptr) {
        fp.violations.push_back("WideCharToMultiByte arguments");
    }
    if (auto error = fp.Fails("WideCharToMultiByte")) {
        fp.lastError = *error;
        return 0;
    }
    const std::string utf8 =
        fake::EncodeUtf8(std::u16string_view(lpWideCharStr, static_cast<std::size_t>(cchWideChar)));
    const int size = static_cast<int>(utf8.size());
    if (cbMultiByte == 0) return size;
    if (cbMultiByte < size) {
        fp.lastError = fake::kInsufficientBuffer;
        return 0;
    }
    std::memcpy(lpMultiByteStr, utf8.data(), utf8.size());
    return size;
}

HANDLE GetStdHandle(DWORD nStdHandle) {
    auto& fp = FakeProcessApi::Current();
    const auto* which = nStdHandle == STD_INPUT_HANDLE    ? &fp.stdIn
                        : nStdHandle == STD_OUTPUT_HANDLE ? &fp.stdOut
                        : nStdHandle == STD_ERROR_HANDLE  ? &fp.stdErr
                                                          : nullptr;
    const std::uintptr_t value = nStdHandle == STD_INPUT_HANDLE    ? fake::kStdIn
                                 : nStdHandle == STD_OUTPUT_HANDLE ? fake::kStdOut
                                                                   : fake::kStdErr;
    fp.Log("GetStdHandle(" + (which == nullptr ? std::string("?") : fp.handles[value].object) + ")");
    if (which == nullptr || !which->has_value()) return nullptr;
    if ((*which)->invalid) return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>((*which)->consoleBefore8 ? value | 3 : value);
}

HANDLE GetCurrentProcess() {
    return INVALID_HANDLE_VALUE;
}

BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     HANDLE* lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions) {
    auto& fp = FakeProcessApi::Current();
    const FakeProcessApi::Handle* target = fake::Find(hTargetProcessHandle);
    const bool intoTheTool = target != nullptr && target->object == "process";
    fp.Log("DuplicateHandle(" + fp.NameOf(hSourceHandle) + ", " + (bInheritHandle ? "inheritable" : "private") +
           (intoTheTool ? ", into the tool)" : ")"));
    if (intoTheTool) return fake::GiveTheTool(hSourceProcessHandle, hSourceHandle, lpTargetHandle, dwOptions);
    if (hSourceProcessHandle != INVALID_HANDLE_VALUE || hTargetProcessHandle != INVALID_HANDLE_VALUE) {
        fp.violations.push_back("DuplicateHandle across processes");
    }
    if (dwOptions != DUPLICATE_SAME_ACCESS || dwDesiredAccess != 0) fp.violations.push_back("DuplicateHandle access");
    if (auto error = fp.Fails("DuplicateHandle")) return fake::Fail(*error);
    // As on Windows, the pseudo handle copies into a real handle of the process itself.
    if (hSourceHandle == INVALID_HANDLE_VALUE) {
        *lpTargetHandle = fake::NewHandle("own process", bInheritHandle != 0, {});
        return 1;
    }
    const FakeProcessApi::Handle* source = fake::Find(hSourceHandle);
    if (source == nullptr) return fake::Fail(fake::kInvalidHandle);
    *lpTargetHandle = fake::NewHandle(source->object, bInheritHandle != 0, source->path);
    return 1;
}

BOOL SetHandleInformation(HANDLE hObject, DWORD dwMask, DWORD dwFlags) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("SetHandleInformation(" + fp.NameOf(hObject) + ", " + std::to_string(dwMask) + ", " +
           std::to_string(dwFlags) + ")");
    if (auto error = fp.Fails("SetHandleInformation")) return fake::Fail(*error);
    FakeProcessApi::Handle* handle = fake::Find(hObject);
    if (handle == nullptr) return fake::Fail(fake::kInvalidHandle);
    if ((dwMask & HANDLE_FLAG_INHERIT) != 0) handle->inheritable = (dwFlags & HANDLE_FLAG_INHERIT) != 0;
    return 1;
}

BOOL CloseHandle(HANDLE hObject) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("CloseHandle(" + fp.NameOf(hObject) + ")");
    const auto found = fp.handles.find(fake::Value(hObject));
    if (found == fp.handles.end()) {
        fp.violations.push_back("CloseHandle of a handle that is not open");
        return fake::Fail(fake::kInvalidHandle);
    }
    if (fake::IsStandard(found->first))
        fp.violations.push_back("CloseHandle of this process's own " + found->second.object);
    if (found->second.object == "mutex" && fp.lockHeld)
        fp.violations.push_back("the run lock's handle closed while it is held: it would stay held till exit");
    if (found->second.object == "log mutex" && fp.logLock.held)
        fp.violations.push_back("the log lock's handle closed while it is held");
    fp.named.erase(found->first);
    fp.handles.erase(found);
    // Windows keeps no promise about the last error of a call that succeeded: a caller that reads it after
    // a close must have kept it.
    fp.lastError = fake::kClosedError;
    return 1;
}

HANDLE CreateMutexExW(SECURITY_ATTRIBUTES* lpMutexAttributes, const WCHAR* lpName, DWORD dwFlags,
                      DWORD dwDesiredAccess) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("CreateMutexExW(" + fake::Narrow(lpName != nullptr ? lpName : u"") + ")");
    if (dwFlags != 0) fp.violations.push_back("CreateMutexExW with an initial owner");
    if (lpName != nullptr && std::u16string_view(lpName) == fake::kLogLockName)
        return fake::CreateLogLock(lpMutexAttributes, dwDesiredAccess);
    fp.lockAccess = dwDesiredAccess;
    if (lpMutexAttributes != nullptr &&
        (lpMutexAttributes->nLength != sizeof(SECURITY_ATTRIBUTES) || lpMutexAttributes->bInheritHandle != 0)) {
        fp.violations.push_back("CreateMutexExW attributes");
    }
    fp.lockSecurity =
        lpMutexAttributes != nullptr ? fake::DescribeSecurity(lpMutexAttributes->lpSecurityDescriptor) : "default";
    if (auto error = fp.Fails("CreateMutexExW")) {
        fp.lastError = *error;
        return nullptr;
    }
    const bool exists = fp.otherRun.holdsLockUntil.has_value() || fp.otherRun.abandonedLock;
    return fake::NamedHandle(
        "mutex", false, dwDesiredAccess, exists ? std::optional<fake::Owner>(fp.otherRun.lockOwner) : std::nullopt,
        lpMutexAttributes != nullptr ? fake::OwnerIn(lpMutexAttributes->lpSecurityDescriptor) : std::nullopt);
}

BOOL ReleaseMutex(HANDLE hMutex) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("ReleaseMutex(" + fp.NameOf(hMutex) + ")");
    if (fake::IsLogLock(hMutex)) return fake::ReleaseLogLock();
    const FakeProcessApi::Handle* handle = fake::Find(hMutex);
    if (handle == nullptr || handle->object != "mutex") return fake::Fail(fake::kInvalidHandle);
    if (!fp.lockHeld) {
        fp.violations.push_back("ReleaseMutex of a mutex this run does not hold");
        return fake::Fail(288);  // ERROR_NOT_OWNER
    }
    fp.lockHeld = false;
    return 1;
}

BOOL CreatePipe(HANDLE* hReadPipe, HANDLE* hWritePipe, void* lpPipeAttributes, DWORD nSize) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("CreatePipe(" + std::string(lpPipeAttributes ? "attributes" : "null") + ", " + std::to_string(nSize) + ")");
    if (auto error = fp.Fails("CreatePipe")) return fake::Fail(*error);
    // Attributes would make both ends inheritable in this fake: the worst case. A pipe made while the first
    // is open is the one for the tool's standard error.
    bool firstOpen = false;
    for (const auto& [value, handle] : fp.handles) firstOpen = firstOpen || handle.object == "pipe read";
    const std::string name = firstOpen ? "error pipe" : "pipe";
    *hReadPipe = fake::NewHandle(name + " read", lpPipeAttributes != nullptr);
    *hWritePipe = fake::NewHandle(name + " write", lpPipeAttributes != nullptr);
    return 1;
}

HANDLE CreateFileW(const WCHAR* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void* lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    auto& fp = FakeProcessApi::Current();
    const std::u16string path = fake::FollowLinks(lpFileName, dwFlagsAndAttributes);
    fp.Log("CreateFileW(\"" + fake::Narrow(path) + "\")");
    if (hTemplateFile != nullptr) fp.violations.push_back("CreateFileW with a template");
    if (fp.ioCancelled) {
        fp.lastError = ERROR_OPERATION_ABORTED;
        return INVALID_HANDLE_VALUE;
    }
    if (auto error = fp.Fails("CreateFileW")) {
        fp.lastError = *error;
        return INVALID_HANDLE_VALUE;
    }
    if ((dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) != 0)
        return fake::OpenFolder(path, dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes);
    if (fp.readDenied && (dwDesiredAccess & FILE_READ_DATA) != 0) {
        fp.lastError = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    if (fp.folders.count(path) != 0 || (!path.empty() && path.back() == u'\\')) {
        fp.lastError = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    const auto existing = fp.files.find(path);
    if (existing != fp.files.end() && fp.now < existing->second.heldUntil) {
        fp.lastError = existing->second.heldWith;
        return INVALID_HANDLE_VALUE;
    }
    if (existing != fp.files.end() && existing->second.refuseOpen) {
        fp.lastError = *existing->second.refuseOpen;
        return INVALID_HANDLE_VALUE;
    }
    if (existing == fp.files.end() && dwCreationDisposition != OPEN_ALWAYS) {
        fp.lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    fake::File& file = fp.files[path];
    file.opens.push_back(
        {dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes, lpSecurityAttributes != nullptr});
    if (fp.onFileOpen) fp.onFileOpen(fp, path);
    return fake::NewHandle("file", lpSecurityAttributes != nullptr, path);
}

DWORD GetFileAttributesW(const WCHAR* lpFileName) {
    auto& fp = FakeProcessApi::Current();
    const std::u16string path = fake::FollowLinks(lpFileName, FILE_FLAG_OPEN_REPARSE_POINT);
    fp.Log("GetFileAttributesW(\"" + fake::Narrow(path) + "\")");
    if (fp.ioCancelled) {
        fp.lastError = ERROR_OPERATION_ABORTED;
        return INVALID_FILE_ATTRIBUTES;
    }
    if (auto error = fp.Fails("GetFileAttributesW")) {
        fp.lastError = *error;
        return INVALID_FILE_ATTRIBUTES;
    }
    if (const std::optional<DWORD> link = fake::LinkAttributes(path)) return *link;
    if (fp.folders.count(path) != 0) return FILE_ATTRIBUTE_DIRECTORY;
    if (fp.files.count(path) != 0) return FILE_ATTRIBUTE_NORMAL;
    fp.lastError = ERROR_FILE_NOT_FOUND;
    return INVALID_FILE_ATTRIBUTES;
}

DWORD GetFullPathNameW(const WCHAR* lpFileName, DWORD nBufferLength, WCHAR* lpBuffer, WCHAR** lpFilePart) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("GetFullPathNameW(\"" + fake::Narrow(lpFileName) + "\", " + std::to_string(nBufferLength) + ")");
    if (lpFilePart != nullptr) fp.violations.push_back("GetFullPathNameW asked for the file part");
    if (auto error = fp.Fails("GetFullPathNameW")) {
        fp.lastError = *error;
        return 0;
    }
    const std::u16string full = fake::FullPath(lpFileName);
    if (full.size() + 1 > nBufferLength) return static_cast<DWORD>(full.size() + 1);
    std::memcpy(lpBuffer, full.c_str(), (full.size() + 1) * sizeof(WCHAR));
    return static_cast<DWORD>(full.size());
}

BOOL PeekNamedPipe(HANDLE hNamedPipe, void* lpBuffer, DWORD nBufferSize, DWORD* lpBytesRead, DWORD* lpTotalBytesAvail,
                   DWORD* lpBytesLeftThisMessage) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("PeekNamedPipe(" + fp.NameOf(hNamedPipe) + ")");
    if (lpBuffer != nullptr || nBufferSize != 0 || lpBytesRead != nullptr || lpBytesLeftThisMessage != nullptr) {
        fp.violations.push_back("PeekNamedPipe asked for more than the count");
    }
    const FakeProcessApi::Handle* handle = fake::Find(hNamedPipe);
    if (handle == nullptr || !fake::IsPipeReadEnd(*handle)) return fake::Fail(fake::kInvalidHandle);
    const bool error = handle->object == "error pipe read";
    if (auto failure = fp.Fails(error ? "PeekNamedPipe error" : "PeekNamedPipe")) return fake::Fail(*failure);
    if (fp.process.suspended) fp.violations.push_back("the pipe is read before the tool was resumed");
    fp.DeliverDueWrites();
    std::size_t available = 0;
    for (const std::string& bytes : error ? fp.errorPipe : fp.pipe) available += bytes.size();
    const bool ownWriteEnd = fake::HoldsWriteEnd(error);
    if (ownWriteEnd) fp.violations.push_back("the pipe would never end: this process holds its write end");
    if (available == 0 && !fp.PipeWriteEndOpen(error) && !ownWriteEnd) return fake::Fail(ERROR_BROKEN_PIPE);
    *lpTotalBytesAvail = static_cast<DWORD>(available);
    return 1;
}

BOOL ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              void* lpOverlapped) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("ReadFile(" + fp.NameOf(hFile) + ")");
    *lpNumberOfBytesRead = 0;
    if (fake::IsFileHandle(hFile))
        return fake::ReadLogFile(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped);
    if (lpOverlapped != nullptr) fp.violations.push_back("ReadFile overlapped");
    const FakeProcessApi::Handle* handle = fake::Find(hFile);
    if (handle == nullptr || !fake::IsPipeReadEnd(*handle)) return fake::Fail(fake::kInvalidHandle);
    const bool error = handle->object == "error pipe read";
    if (auto failure = fp.Fails(error ? "ReadFile error" : "ReadFile")) return fake::Fail(*failure);
    fp.DeliverDueWrites();
    std::vector<std::string>& pipe = error ? fp.errorPipe : fp.pipe;
    if (pipe.empty() && fp.PipeWriteEndOpen(error)) {
        fp.violations.push_back("ReadFile would wait: the pipe is empty and the tool or what it started holds it");
        return fake::Fail(fake::kInvalidHandle);
    }
    if (pipe.empty()) {
        if (fake::HoldsWriteEnd(error)) {
            fp.violations.push_back("ReadFile would wait forever: this process holds the pipe's write end");
        }
        return fake::Fail(ERROR_BROKEN_PIPE);
    }
    fp.now += fp.readTakesMs;
    std::string& front = pipe.front();
    // An empty write gives a read that takes nothing; an endless stream of them stays in front.
    if (front.empty()) {
        if (++fp.emptyReadsGiven > 100'000) {
            fp.violations.push_back("ReadFile took nothing 100000 times: the reads would never end");
            return fake::Fail(fake::kInvalidHandle);
        }
        if (fp.tool.emptyWrites != fake::kForever || !fp.PipeWriteEndOpen(error)) pipe.erase(pipe.begin());
        return 1;
    }
    const std::size_t count = std::min<std::size_t>(front.size(), nNumberOfBytesToRead);
    std::memcpy(lpBuffer, front.data(), count);
    front.erase(0, count);
    if (front.empty()) pipe.erase(pipe.begin());
    *lpNumberOfBytesRead = static_cast<DWORD>(count);
    return 1;
}

BOOL WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten,
               void* lpOverlapped) {
    auto& fp = FakeProcessApi::Current();
    fake::WriteTakesItsTime(hFile);
    fp.Log("WriteFile(" + fp.NameOf(hFile) + ", " + std::to_string(nNumberOfBytesToWrite) + ")");
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
    if (fp.ioCancelled) return fake::Fail(ERROR_OPERATION_ABORTED);
    if (lpOverlapped != nullptr) fp.violations.push_back("WriteFile overlapped");
    const std::string bytes(static_cast<const char*>(lpBuffer), nNumberOfBytesToWrite);
    const FakeProcessApi::Handle* handle = fake::Find(hFile);
    if (handle == nullptr) return fake::Fail(fake::kInvalidHandle);
    if (auto error = fp.Fails("WriteFile")) return fake::Fail(*error);
    if (handle->object == "file") {
        fake::File& file = fp.files[handle->path];
        fp.logLock.writesHeld.push_back(fp.logLock.held);
        file.writeSizes.push_back(bytes.size());
        if (file.failWrites) return fake::Fail(*file.failWrites);
        const std::size_t count =
            file.shortWrite ? std::min<std::size_t>(*file.shortWrite, bytes.size()) : bytes.size();
        file.bytes += bytes.substr(0, count);
        if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = static_cast<DWORD>(count);
        return 1;
    }
    fake::StdDevice* device = fake::DeviceOf(handle->object);
    if (device == nullptr) return fake::Fail(fake::kInvalidHandle);
    if (fp.stdOut && device == &*fp.stdOut && fp.onStdOutWrite) fp.onStdOutWrite(fp);
    device->writeSizes.push_back(bytes.size());
    if (device->failWrites) return fake::Fail(*device->failWrites);
    if (device->takesNothing) return 1;
    const std::size_t taken = std::min(bytes.size(), device->takesAtMost);
    device->bytes += bytes.substr(0, taken);
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = static_cast<DWORD>(taken);
    return 1;
}

DWORD GetModuleFileNameW(HMODULE hModule, WCHAR* lpFilename, DWORD nSize) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("GetModuleFileNameW(" + std::to_string(nSize) + ")");
    if (hModule != nullptr) fp.violations.push_back("GetModuleFileNameW of another module");
    if (auto error = fp.Fails("GetModuleFileNameW")) {
        fp.lastError = *error;
        return 0;
    }
    if (nSize == 0) return 0;
    // As Windows does: a name that does not fit is cut, terminated, and the whole buffer is reported.
    if (fp.modulePath.size() >= nSize) {
        std::memcpy(lpFilename, fp.modulePath.data(), (nSize - 1) * sizeof(WCHAR));
        lpFilename[nSize - 1] = u'\0';
        fp.lastError = ERROR_INSUFFICIENT_BUFFER;
        return nSize;
    }
    std::memcpy(lpFilename, fp.modulePath.c_str(), (fp.modulePath.size() + 1) * sizeof(WCHAR));
    return static_cast<DWORD>(fp.modulePath.size());
}

BOOL CreateProcessW(const WCHAR* lpApplicationName, WCHAR* lpCommandLine, void* lpProcessAttributes,
                    void* lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags, void* lpEnvironment,
                    const WCHAR* lpCurrentDirectory, STARTUPINFOW* lpStartupInfo,
                    PROCESS_INFORMATION* lpProcessInformation) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("CreateProcessW");
    fp.now += fp.createTakesMs;
    fake::StartRequest request;
    if (lpApplicationName != nullptr) request.application = lpApplicationName;
    request.commandLine = lpCommandLine != nullptr ? lpCommandLine : u"";
    request.inheritHandles = bInheritHandles != 0;
    request.creationFlags = dwCreationFlags;
    request.environment = lpEnvironment != nullptr;
    request.currentDirectory = lpCurrentDirectory != nullptr;
    request.startupFlags = lpStartupInfo->dwFlags;
    const bool extended = (dwCreationFlags & EXTENDED_STARTUPINFO_PRESENT) != 0;
    if (lpStartupInfo->cb != (extended ? sizeof(STARTUPINFOEXW) : sizeof(STARTUPINFOW))) {
        fp.violations.push_back("STARTUPINFOW.cb is not the size of the record given");
    }
    if (lpProcessAttributes != nullptr || lpThreadAttributes != nullptr) {
        fp.violations.push_back("CreateProcessW with security attributes");
    }
    const auto describe = [&](HANDLE handle, std::string& object, bool& inheritable) {
        object = fp.NameOf(handle);
        const FakeProcessApi::Handle* found = fake::Find(handle);
        inheritable = found != nullptr && found->inheritable;
    };
    describe(lpStartupInfo->hStdInput, request.stdIn, request.stdInInheritable);
    describe(lpStartupInfo->hStdOutput, request.stdOut, request.stdOutInheritable);
    describe(lpStartupInfo->hStdError, request.stdErr, request.stdErrInheritable);
    for (const auto& [value, handle] : fp.handles) {
        if (handle.inheritable) request.inheritable.insert(handle.object);
    }
    // As Windows does: with a handle list only its handles are inherited, and each must be an open,
    // inheritable, real handle, named once; without one every inheritable handle is.
    std::set<std::uintptr_t> inherited;
    std::optional<DWORD> listError;
    const void* attributes = extended ? reinterpret_cast<STARTUPINFOEXW*>(lpStartupInfo)->lpAttributeList : nullptr;
    const auto list = fp.attributeLists.find(attributes);
    if (extended && list == fp.attributeLists.end()) {
        fp.violations.push_back("CreateProcessW with an attribute list that is not initialized");
        listError = ERROR_INVALID_PARAMETER;
    } else if (extended && list->second.hasHandleList) {
        request.handleList.emplace();
        for (std::size_t i = 0; i < list->second.count; ++i) {
            const HANDLE handle = list->second.handles[i];
            request.handleList->push_back(fp.NameOf(handle));
            const FakeProcessApi::Handle* found = fake::Find(handle);
            if (fake::IsOldConsoleHandle(handle)) {
                listError = 1450;  // ERROR_NO_SYSTEM_RESOURCES, as Windows 7 answers
            } else if (found == nullptr || !found->inheritable || !inherited.insert(fake::Value(handle)).second) {
                listError = ERROR_INVALID_PARAMETER;
            }
        }
    } else {
        for (const auto& [value, handle] : fp.handles) {
            if (handle.inheritable) inherited.insert(value);
        }
    }
    if (!bInheritHandles) inherited.clear();
    for (const std::uintptr_t value : inherited) request.inherited.insert(fp.handles[value].object);
    fp.starts.push_back(request);
    if (auto error = fp.Fails("CreateProcessW")) return fake::Fail(*error);
    if (listError) return fake::Fail(*listError);
    if (!request.application) {
        fp.violations.push_back("CreateProcessW without an application name searches for the program");
        return fake::Fail(ERROR_FILE_NOT_FOUND);
    }
    if (fp.executables.count(*request.application) == 0) return fake::Fail(ERROR_FILE_NOT_FOUND);

    const int run = fp.toolRuns++;
    if (run > 0 && static_cast<std::size_t>(run) <= fp.laterRuns.size())
        fp.tool = fp.laterRuns[static_cast<std::size_t>(run - 1)];
    const bool usesHandles = (lpStartupInfo->dwFlags & STARTF_USESTDHANDLES) != 0;
    const bool detached = (dwCreationFlags & DETACHED_PROCESS) != 0;
    const std::string out = usesHandles ? fake::Reached(lpStartupInfo->hStdOutput, inherited, detached) : "";
    const std::string err = usesHandles ? fake::Reached(lpStartupInfo->hStdError, inherited, detached) : "";
    fp.process = {};
    fp.process.created = true;
    fp.process.holdsMarker = request.inherited.count("tool marker") != 0;
    fp.process.suspended = true;
    fp.process.stdOut = out;
    fp.process.stdErr = err;
    fp.process.run = run;
    if ((dwCreationFlags & CREATE_SUSPENDED) == 0) fake::StartTool();
    lpProcessInformation->hProcess = fake::NewHandle("process", false);
    lpProcessInformation->hThread = fake::NewHandle("thread", false);
    lpProcessInformation->dwProcessId = 1234;
    lpProcessInformation->dwThreadId = 1235;
    return 1;
}

DWORD ResumeThread(HANDLE hThread) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("ResumeThread(" + fp.NameOf(hThread) + ")");
    const FakeProcessApi::Handle* handle = fake::Find(hThread);
    if (handle == nullptr || handle->object != "thread") {
        fp.lastError = fake::kInvalidHandle;
        return static_cast<DWORD>(-1);
    }
    if (auto error = fp.Fails("ResumeThread")) {
        fp.lastError = *error;
        return static_cast<DWORD>(-1);
    }
    if (!fp.process.suspended) return 0;
    fake::StartTool();
    return 1;
}

// A wait moves the virtual clock to the moment the object is signalled, or by the whole timeout.
DWORD GetCurrentThreadId() {
    // Ids as Windows gives them: multiples of four, never 0 or 1.
    return FakeProcessApi::Current().onThread ? 0x2B8 : 0x1A4;
}

HANDLE CreateThread(void* lpThreadAttributes, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    void* lpParameter, DWORD dwCreationFlags, DWORD* lpThreadId) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("CreateThread");
    if (lpThreadAttributes != nullptr || dwStackSize != 0 || dwCreationFlags != 0) {
        fp.violations.push_back("CreateThread arguments");
    }
    if (auto error = fp.Fails("CreateThread")) {
        fp.lastError = *error;
        return nullptr;
    }
    if (lpThreadId != nullptr) *lpThreadId = 0;
    const HANDLE thread = fake::NewHandle("worker thread", false);
    FakeProcessApi::WorkerThread& worker = fp.workers[fake::Value(thread)];
    worker.start = lpStartAddress;
    worker.parameter = lpParameter;
    worker.startedAt = fp.now;
    if (fp.logLock.held && fp.logThreadStallsAt) {
        ++fp.logThreadsStarted;
        worker.staged = true;
        fp.staged = std::make_shared<fake::StagedThread>();
        fp.staged->thread = std::thread([staged = fp.staged.get(), lpStartAddress, lpParameter] {
            {
                std::unique_lock lock(staged->mutex);
                staged->turned.wait(lock, [staged] { return staged->threadsTurn; });
            }
            FakeProcessApi::Current().onThread = true;
            lpStartAddress(lpParameter);
            FakeProcessApi::Current().onThread = false;
            staged->Yield(true);
        });
        fp.staged->Run();
    } else if (fp.logLock.held) {
        ++fp.logThreadsStarted;
        worker.blocksFor = fp.logThreadBlocks.value_or(0);
    }
    return thread;
}

BOOL CancelSynchronousIo(HANDLE hThread) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("CancelSynchronousIo(" + fp.NameOf(hThread) + ")");
    const auto worker = fp.workers.find(fake::Value(hThread));
    if (worker == fp.workers.end() || fake::Find(hThread) == nullptr) return fake::Fail(fake::kInvalidHandle);
    if (auto error = fp.Fails("CancelSynchronousIo")) return fake::Fail(*error);
    if (worker->second.staged) {
        if (!fp.staged->stalled) return fake::Fail(1168);
        fp.staged->cancelled = true;
        return 1;
    }
    // ERROR_NOT_FOUND: no I/O of that thread was waiting.
    if (worker->second.ran || worker->second.blocksFor == 0) return fake::Fail(1168);
    worker->second.cancelled = true;
    return 1;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("WaitForSingleObject(" + fp.NameOf(hHandle) + ", " +
           (dwMilliseconds == INFINITE ? std::string("INFINITE") : std::to_string(dwMilliseconds)) + ")");
    if (fake::IsLogLock(hHandle)) fp.violations.push_back("the log's lock waited for without the console's event");
    if (auto error = fp.Fails("WaitForSingleObject")) {
        fp.lastError = *error;
        return fake::kWaitFailed;
    }
    if (const auto worker = fp.workers.find(fake::Value(hHandle)); worker != fp.workers.end()) {
        return fake::WaitForWorker(worker->second, dwMilliseconds);
    }
    if (fake::IsClosedEvent(hHandle)) return fake::WaitForTool(nullptr, hHandle, dwMilliseconds);
    const FakeProcessApi::Handle* handle = fake::Find(hHandle);
    if (handle == nullptr || (handle->object != "process" && handle->object != "mutex")) {
        fp.lastError = fake::kInvalidHandle;
        return fake::kWaitFailed;
    }
    ULONGLONG signalled = 0;
    if (handle->object == "process") {
        if (fp.process.suspended && !fp.process.endedAt) fp.violations.push_back("a wait for a tool never resumed");
        signalled = fp.ToolEnd();
    } else {
        if (fp.lockHeld) fp.violations.push_back("a second wait for the run lock");
        signalled = fp.otherRun.holdsLockUntil ? *fp.otherRun.holdsLockUntil : fp.now;
    }
    if (signalled == fake::kForever && dwMilliseconds == INFINITE) {
        fp.violations.push_back("WaitForSingleObject would wait forever");
        fp.lastError = fake::kInvalidHandle;
        return fake::kWaitFailed;
    }
    if (signalled > fp.now && (dwMilliseconds == INFINITE || signalled - fp.now > dwMilliseconds)) {
        fp.now += dwMilliseconds;
        return WAIT_TIMEOUT;
    }
    fp.now = std::max(fp.now, signalled);
    if (handle->object == "mutex") {
        fp.lockHeld = true;
        if (fp.otherRun.abandonedLock) {
            fp.otherRun.abandonedLock = false;
            return WAIT_ABANDONED;
        }
    }
    return WAIT_OBJECT_0;
}

// The wrapper waits for its own threads only: one at a time.
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("WaitForMultipleObjects(" + std::to_string(nCount) + ", " + fp.NameOf(lpHandles[0]) + ", " +
           (dwMilliseconds == INFINITE ? std::string("INFINITE") : std::to_string(dwMilliseconds)) + ")");
    const FakeProcessApi::Handle* first = fake::Find(lpHandles[0]);
    if (first != nullptr && first->object == "process") {
        if (nCount == 0 || nCount > 2 || bWaitAll || (nCount == 2 && !fake::IsClosedEvent(lpHandles[1]))) {
            fp.violations.push_back("WaitForMultipleObjects of the tool and what is not the console's event");
        }
        if (auto error = fp.Fails("WaitForMultipleObjects tool")) {
            fp.lastError = *error;
            return fake::kWaitFailed;
        }
        return fake::WaitForTool(lpHandles[0], nCount == 2 ? lpHandles[1] : nullptr, dwMilliseconds);
    }
    // The end's waits: the log's lock or one thread, and the console's event.
    if (nCount > 2 || bWaitAll || (nCount == 2 && !fake::IsClosedEvent(lpHandles[1]))) {
        fp.violations.push_back("WaitForMultipleObjects of more than one thread or lock");
    }
    const bool lock = fake::IsLogLock(lpHandles[0]);
    if (auto error = fp.Fails(lock ? "WaitForMultipleObjects log" : "WaitForMultipleObjects")) {
        fp.lastError = *error;
        return fake::kWaitFailed;
    }
    const auto worker = fp.workers.find(fake::Value(lpHandles[0]));
    if (!lock && (worker == fp.workers.end() || fake::Find(lpHandles[0]) == nullptr)) {
        fp.lastError = fake::kInvalidHandle;
        return fake::kWaitFailed;
    }
    if (nCount == 2 && fake::CloseComesFirst(lock ? nullptr : &worker->second, dwMilliseconds))
        return WAIT_OBJECT_0 + 1;
    return lock ? fake::WaitForLogLock(dwMilliseconds) : fake::WaitForWorker(worker->second, dwMilliseconds);
}

void AcquireSRWLockExclusive(SRWLOCK* SRWLock) {
    auto& fp = FakeProcessApi::Current();
    if (!fp.onThread) fake::RunThreadsThatCanGoOn();
    if (fp.lockHolders.count(SRWLock) != 0) fp.violations.push_back("a lock taken while it is held: a deadlock");
    fp.lockHolders[SRWLock] = fp.turn;
}

void ReleaseSRWLockExclusive(SRWLOCK* SRWLock) {
    auto& fp = FakeProcessApi::Current();
    const auto holder = fp.lockHolders.find(SRWLock);
    if (holder == fp.lockHolders.end() || holder->second != fp.turn) {
        fp.violations.push_back("a lock released by a thread that does not hold it");
        return;
    }
    fp.lockHolders.erase(holder);
    if (!fp.onThread) fake::RunThreadsThatCanGoOn();
}

BOOL SleepConditionVariableSRW(CONDITION_VARIABLE* ConditionVariable, SRWLOCK* SRWLock, DWORD dwMilliseconds,
                               DWORD Flags) {
    auto& fp = FakeProcessApi::Current();
    if (Flags != 0) fp.violations.push_back("SleepConditionVariableSRW flags");
    if (fp.turn != nullptr) {
        // A thread of the wrapper's sleeps until it is woken: a turn of this model, not logged.
        fake::Worker& worker = *fp.turn;
        if (dwMilliseconds != INFINITE) fp.violations.push_back("a thread's sleep with a time-out");
        ReleaseSRWLockExclusive(SRWLock);
        worker.asleepOn = ConditionVariable;
        fake::BlockThisThread();
        fp.lockHolders[SRWLock] = &worker;
        return 1;
    }
    fp.Log("SleepConditionVariableSRW(" +
           (dwMilliseconds == INFINITE ? std::string("INFINITE") : std::to_string(dwMilliseconds)) + ")");
    if (auto error = fp.Fails("SleepConditionVariableSRW")) return fake::Fail(*error);
    ReleaseSRWLockExclusive(SRWLock);
    fp.runAsleepOn = ConditionVariable;
    const ULONGLONG until = dwMilliseconds == INFINITE ? fake::kForever : fp.now + dwMilliseconds;
    for (;;) {
        fake::RunThreadsThatCanGoOn();
        if (fp.runAsleepOn == nullptr) break;
        const ULONGLONG next = fake::NextWriteEnd();
        if (next > until) {
            if (until == fake::kForever) fp.violations.push_back("SleepConditionVariableSRW would sleep forever");
            fp.now = until == fake::kForever ? fp.now : until;
            fp.runAsleepOn = nullptr;
            fp.lockHolders[SRWLock] = nullptr;
            return fake::Fail(ERROR_TIMEOUT);
        }
        fp.now = std::max(fp.now, next);
    }
    fp.lockHolders[SRWLock] = nullptr;
    return 1;
}

void WakeAllConditionVariable(CONDITION_VARIABLE* ConditionVariable) {
    auto& fp = FakeProcessApi::Current();
    if (fp.runAsleepOn == ConditionVariable) fp.runAsleepOn = nullptr;
    for (auto& [value, worker] : fp.workers) {
        if (worker.asleepOn == ConditionVariable) worker.asleepOn = nullptr;
    }
}

BOOL GetExitCodeProcess(HANDLE hProcess, DWORD* lpExitCode) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("GetExitCodeProcess(" + fp.NameOf(hProcess) + ")");
    if (auto error = fp.Fails("GetExitCodeProcess")) return fake::Fail(*error);
    const FakeProcessApi::Handle* handle = fake::Find(hProcess);
    if (handle == nullptr || handle->object != "process") return fake::Fail(fake::kInvalidHandle);
    *lpExitCode = fp.ToolEnd() > fp.now ? fake::kStillActive : fp.process.endedWith.value_or(fp.tool.exitCode);
    return 1;
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("TerminateProcess(" + fp.NameOf(hProcess) + ", " + std::to_string(uExitCode) + ")");
    const FakeProcessApi::Handle* handle = fake::Find(hProcess);
    if (handle == nullptr || handle->object != "process") return fake::Fail(fake::kInvalidHandle);
    if (auto error = fp.Fails("TerminateProcess")) return fake::Fail(*error);
    if (fp.tool.endsBeforeTerminate && fp.ToolEnd() > fp.now) fp.process.endedAt = fp.now;
    // As on Windows: a process that has ended cannot be terminated.
    if (fp.ToolEnd() <= fp.now) return fake::Fail(ERROR_ACCESS_DENIED);
    fp.process.endedAt = fp.now;
    fp.process.endedWith = uExitCode;
    return 1;
}

HANDLE CreateJobObjectW(void* lpJobAttributes, const WCHAR* lpName) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("CreateJobObjectW");
    if (lpJobAttributes != nullptr || lpName != nullptr) fp.violations.push_back("CreateJobObjectW arguments");
    if (auto error = fp.Fails("CreateJobObjectW")) {
        fp.lastError = *error;
        return nullptr;
    }
    fp.jobKillsOnClose = false;
    return fake::NewHandle("job", false);
}

BOOL AssignProcessToJobObject(HANDLE hJob, HANDLE hProcess) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("AssignProcessToJobObject(" + fp.NameOf(hJob) + ", " + fp.NameOf(hProcess) + ")");
    const FakeProcessApi::Handle* job = fake::Find(hJob);
    const FakeProcessApi::Handle* process = fake::Find(hProcess);
    if (job == nullptr || job->object != "job" || process == nullptr || process->object != "process") {
        return fake::Fail(fake::kInvalidHandle);
    }
    if (!fp.process.suspended) fp.violations.push_back("the tool joins its job after it could start others");
    if (auto error = fp.Fails("AssignProcessToJobObject")) return fake::Fail(*error);
    fp.process.inJob = true;
    return 1;
}

// Only the extended limits, and of them only the kill-on-close, set or cleared.
BOOL SetInformationJobObject(HANDLE hJob, JOBOBJECTINFOCLASS JobObjectInformationClass, void* lpJobObjectInformation,
                             DWORD cbJobObjectInformationLength) {
    auto& fp = FakeProcessApi::Current();
    const auto* limits = static_cast<const JOBOBJECT_EXTENDED_LIMIT_INFORMATION*>(lpJobObjectInformation);
    const DWORD flags = limits != nullptr ? limits->BasicLimitInformation.LimitFlags : 0;
    const std::string limit = flags == JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE ? "kill on close"
                              : flags == 0                                ? "none"
                                                                          : "other limits";
    fp.Log("SetInformationJobObject(" + fp.NameOf(hJob) + ", " + limit + ")");
    const FakeProcessApi::Handle* job = fake::Find(hJob);
    if (job == nullptr || job->object != "job") return fake::Fail(fake::kInvalidHandle);
    if (JobObjectInformationClass != JobObjectExtendedLimitInformation || limits == nullptr ||
        cbJobObjectInformationLength != sizeof(JOBOBJECT_EXTENDED_LIMIT_INFORMATION) || limit == "other limits") {
        fp.violations.push_back("SetInformationJobObject of more than the kill-on-close");
        return fake::Fail(ERROR_INVALID_PARAMETER);
    }
    if (auto error = fp.Fails("SetInformationJobObject")) return fake::Fail(*error);
    fp.jobKillsOnClose = flags != 0;
    fp.jobLimits.push_back(limit);
    return 1;
}

// Ends the tool and what it started, which inherited its job.
BOOL TerminateJobObject(HANDLE hJob, UINT uExitCode) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("TerminateJobObject(" + fp.NameOf(hJob) + ", " + std::to_string(uExitCode) + ")");
    const FakeProcessApi::Handle* job = fake::Find(hJob);
    if (job == nullptr || job->object != "job") return fake::Fail(fake::kInvalidHandle);
    if (auto error = fp.Fails("TerminateJobObject")) return fake::Fail(*error);
    if (!fp.process.inJob) return 1;
    if (fp.ToolEnd() > fp.now) {
        fp.process.endedAt = fp.now;
        fp.process.endedWith = uExitCode;
    }
    fp.process.startedEndedAt = fp.now;
    return 1;
}

// The log's calls.
BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT NameType, WCHAR* lpBuffer, DWORD* nSize) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("GetComputerNameExW(" + std::to_string(static_cast<int>(NameType)) + ", " + std::to_string(*nSize) + ")");
    if (auto error = fp.Fails("GetComputerNameExW")) return fake::Fail(*error);
    const std::u16string& name = NameType == ComputerNamePhysicalNetBIOS ? fp.computerName : fp.clusterName;
    if (name.size() + 1 > *nSize) {
        *nSize = static_cast<DWORD>(name.size() + 1);
        return fake::Fail(ERROR_MORE_DATA);
    }
    std::memcpy(lpBuffer, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    *nSize = static_cast<DWORD>(name.size());
    return 1;
}

BOOL GetFileInformationByHandle(HANDLE hFile, BY_HANDLE_FILE_INFORMATION* lpFileInformation) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("GetFileInformationByHandle(" + fp.NameOf(hFile) + ")");
    if (fp.ioCancelled) return fake::Fail(ERROR_OPERATION_ABORTED);
    const FakeProcessApi::Handle* handle = fake::Find(hFile);
    if (handle == nullptr || (handle->object != "file" && handle->object != "folder")) {
        return fake::Fail(fake::kInvalidHandle);
    }
    if (auto error = fp.Fails("GetFileInformationByHandle")) return fake::Fail(*error);
    *lpFileInformation = {};
    const bool link = fp.links.count(handle->path) != 0;
    if (handle->object == "folder") {
        lpFileInformation->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY | (link ? FILE_ATTRIBUTE_REPARSE_POINT : 0);
        return 1;
    }
    lpFileInformation->dwFileAttributes = link ? FILE_ATTRIBUTE_REPARSE_POINT : FILE_ATTRIBUTE_NORMAL;
    const fake::File& file = fp.files[handle->path];
    lpFileInformation->nNumberOfLinks = file.names;
    const std::uint64_t size = file.lookedSize.value_or(file.bytesBefore + file.bytes.size());
    lpFileInformation->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    lpFileInformation->nFileSizeLow = static_cast<DWORD>(size);
    return 1;
}

void ExitProcess(DWORD uExitCode) {
    std::fprintf(stderr, "ExitProcess(%u) in a host test of the wrapper\n", uExitCode);
    std::abort();
}

HANDLE RegisterEventSourceW(const WCHAR* lpUNCServerName, const WCHAR* lpSourceName) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("RegisterEventSourceW(" + (lpUNCServerName != nullptr ? fake::Narrow(lpUNCServerName) : "local") + ", " +
           (lpSourceName != nullptr ? fake::Narrow(lpSourceName) : "null") + ")");
    if (auto error = fp.Fails("RegisterEventSourceW")) {
        fp.lastError = *error;
        return nullptr;
    }
    return fake::NewHandle("event source", false);
}

BOOL ReportEventW(HANDLE hEventLog, WORD wType, WORD wCategory, DWORD dwEventID, void* lpUserSid, WORD wNumStrings,
                  DWORD dwDataSize, const WCHAR** lpStrings, void* lpRawData) {
    auto& fp = FakeProcessApi::Current();
    char id[16];
    std::snprintf(id, sizeof id, "0x%08X", dwEventID);
    fp.Log("ReportEventW(" + fp.NameOf(hEventLog) + ", " + std::to_string(wType) + ", " + id + ")");
    const FakeProcessApi::Handle* handle = fake::Find(hEventLog);
    if (handle == nullptr || handle->object != "event source") return fake::Fail(fake::kInvalidHandle);
    if (wNumStrings > 0 && lpStrings == nullptr) fp.violations.push_back("ReportEventW strings without an array");
    if (dwDataSize > 0 && lpRawData == nullptr) fp.violations.push_back("ReportEventW data without a buffer");
    if (auto error = fp.Fails("ReportEventW")) return fake::Fail(*error);
    if (fp.onEvent) fp.onEvent(fp);
    fake::ReportedEvent event{wType, wCategory, dwEventID, {}, lpUserSid != nullptr, dwDataSize, lpRawData != nullptr};
    for (WORD i = 0; i < wNumStrings; ++i) event.strings.emplace_back(lpStrings[i]);
    fp.events.push_back(std::move(event));
    return 1;
}

BOOL DeregisterEventSource(HANDLE hEventLog) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("DeregisterEventSource(" + fp.NameOf(hEventLog) + ")");
    const auto found = fp.handles.find(fake::Value(hEventLog));
    if (found == fp.handles.end() || found->second.object != "event source") {
        fp.violations.push_back("DeregisterEventSource of a handle that is no registered source");
        return fake::Fail(fake::kInvalidHandle);
    }
    fp.handles.erase(found);
    return 1;
}

BOOL InitializeProcThreadAttributeList(void* lpAttributeList, DWORD dwAttributeCount, DWORD dwFlags, SIZE_T* lpSize) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("InitializeProcThreadAttributeList(" + std::string(lpAttributeList ? "list" : "null") + ", " +
           std::to_string(dwAttributeCount) + ")");
    // Room for the attributes asked for, as an opaque list of Windows' own would need; no multiple of a
    // pointer's size, as nothing says it is one.
    const SIZE_T needed = 12 + 24 * SIZE_T{dwAttributeCount};
    if (dwFlags != 0) fp.violations.push_back("InitializeProcThreadAttributeList flags");
    if (lpAttributeList == nullptr || *lpSize < needed) {
        *lpSize = needed;
        return fake::Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    if (auto error = fp.Fails("InitializeProcThreadAttributeList")) return fake::Fail(*error);
    if (dwAttributeCount != 1) fp.violations.push_back("an attribute list of more than the handle list");
    // Windows writes the whole list into the buffer it is given: a buffer smaller than the size it asked
    // for is overrun (which the sanitizers see).
    std::memset(lpAttributeList, 0xA5, needed);
    fp.attributeLists[lpAttributeList] = {};
    return 1;
}

BOOL UpdateProcThreadAttribute(void* lpAttributeList, DWORD dwFlags, DWORD_PTR Attribute, void* lpValue, SIZE_T cbSize,
                               void* lpPreviousValue, SIZE_T* lpReturnSize) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("UpdateProcThreadAttribute(" + std::to_string(cbSize / sizeof(HANDLE)) + " handles)");
    const auto list = fp.attributeLists.find(lpAttributeList);
    if (list == fp.attributeLists.end()) {
        fp.violations.push_back("UpdateProcThreadAttribute of a list that is not initialized");
        return fake::Fail(ERROR_INVALID_PARAMETER);
    }
    if (dwFlags != 0 || lpPreviousValue != nullptr || lpReturnSize != nullptr ||
        Attribute != PROC_THREAD_ATTRIBUTE_HANDLE_LIST || cbSize == 0 || cbSize % sizeof(HANDLE) != 0) {
        return fake::Fail(ERROR_INVALID_PARAMETER);
    }
    if (auto error = fp.Fails("UpdateProcThreadAttribute")) return fake::Fail(*error);
    // Windows keeps the pointer, not the handles: they are read at CreateProcessW.
    list->second = {static_cast<const HANDLE*>(lpValue), cbSize / sizeof(HANDLE), true};
    return 1;
}

void DeleteProcThreadAttributeList(void* lpAttributeList) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("DeleteProcThreadAttributeList");
    if (fp.attributeLists.erase(lpAttributeList) == 0) {
        fp.violations.push_back("DeleteProcThreadAttributeList of a list that is not initialized");
    }
}

HANDLE CreateEventExW(SECURITY_ATTRIBUTES* lpEventAttributes, const WCHAR* lpName, DWORD dwFlags,
                      DWORD dwDesiredAccess) {
    auto& fp = FakeProcessApi::Current();
    if (lpName == nullptr) return fake::CreateClosedEvent(lpEventAttributes, dwFlags, dwDesiredAccess);
    const std::u16string name = lpName;
    fp.Log("CreateEventExW(" + fake::Narrow(name) + ")");
    fp.markerNames.push_back(name);
    if (dwFlags != 0) fp.violations.push_back("CreateEventExW flags: the marker is never signalled");
    fp.markerAccess = dwDesiredAccess;
    if (lpEventAttributes != nullptr && lpEventAttributes->nLength != sizeof(SECURITY_ATTRIBUTES)) {
        fp.violations.push_back("CreateEventExW attributes");
    }
    fp.markerSecurity =
        lpEventAttributes != nullptr ? fake::DescribeSecurity(lpEventAttributes->lpSecurityDescriptor) : "default";
    if (auto error = fp.Fails("CreateEventExW")) return fake::Fail(*error), nullptr;
    const std::optional<fake::Owner> existing = fp.MarkerOwner();
    if (!existing && lpEventAttributes != nullptr)
        fp.ownMarkerOwner = fake::OwnerIn(lpEventAttributes->lpSecurityDescriptor);
    return fake::NamedHandle("tool marker", lpEventAttributes != nullptr && lpEventAttributes->bInheritHandle != 0,
                             dwDesiredAccess, existing, fp.ownMarkerOwner);
}

BOOL SetEvent(HANDLE hEvent) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("SetEvent(" + fp.NameOf(hEvent) + ")");
    const FakeProcessApi::Handle* handle = fake::Find(hEvent);
    if (handle == nullptr || handle->object != "closed event") return fake::Fail(fake::kInvalidHandle);
    if (auto error = fp.Fails("SetEvent")) return fake::Fail(*error);
    fp.closedEventSet = true;
    return 1;
}

HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, const WCHAR* lpName) {
    auto& fp = FakeProcessApi::Current();
    const std::u16string name = lpName != nullptr ? lpName : u"";
    fp.Log("OpenEventW(" + fake::Narrow(name) + ")");
    fp.markerNames.push_back(name);
    if (bInheritHandle != 0 || dwDesiredAccess != (SYNCHRONIZE | READ_CONTROL)) {
        fp.violations.push_back("OpenEventW arguments");
    }
    if (auto error = fp.Fails("OpenEventW")) return fake::Fail(*error), nullptr;
    const std::optional<fake::Owner> owner = fp.MarkerOwner();
    if (!owner) return fake::Fail(ERROR_FILE_NOT_FOUND), nullptr;
    // The last error stays as it was: Windows sets none for an open that succeeds.
    const DWORD error = fp.lastError;
    const HANDLE marker = fake::NamedHandle("tool marker", false, dwDesiredAccess, owner, std::nullopt);
    fp.lastError = error;
    return marker;
}

DWORD GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE ObjectType, SECURITY_INFORMATION SecurityInfo, void** ppsidOwner,
                      void** ppsidGroup, void** ppDacl, void** ppSacl, void** ppSecurityDescriptor) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("GetSecurityInfo(" + fp.NameOf(handle) + ")");
    if (ObjectType != SE_KERNEL_OBJECT || SecurityInfo != OWNER_SECURITY_INFORMATION || ppsidOwner == nullptr ||
        ppsidGroup != nullptr || ppDacl != nullptr || ppSacl != nullptr || ppSecurityDescriptor == nullptr) {
        fp.violations.push_back("GetSecurityInfo arguments");
        return ERROR_INVALID_PARAMETER;
    }
    const auto found = fp.named.find(fake::Value(handle));
    if (found == fp.named.end()) return fake::kInvalidHandle;
    const FakeProcessApi::Named& object = found->second;
    if (auto error = fp.Fails(fp.NameOf(handle) == "log mutex copy" ? "GetSecurityInfo log" : "GetSecurityInfo")) {
        return *error;
    }
    // As Windows: the owner is read only through a handle opened with READ_CONTROL.
    if ((object.access & READ_CONTROL) == 0) return ERROR_ACCESS_DENIED;
    // A self-relative descriptor that holds the owner alone, or nothing.
    std::vector<std::uint8_t> copy(20);
    copy[0] = 1;
    copy[3] = 0x80;
    if (object.owner) {
        const std::vector<std::uint8_t> sid = fake::SidBytes(*object.owner);
        copy[4] = 20;
        copy.insert(copy.end(), sid.begin(), sid.end());
    }
    std::uint8_t* at = copy.data();
    fp.securityCopies[at] = std::move(copy);
    *ppSecurityDescriptor = at;
    *ppsidOwner = object.owner ? at + 20 : nullptr;
    return ERROR_SUCCESS;
}

// The SDDL the wrapper writes: "D:" and access-allowed ACEs "(A;;MASK;;;SID)", then "O:" and the owner, the
// SIDs SY, BA, OW or "S-..."; laid out in that order after the header, as Wine does.
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(const WCHAR* StringSecurityDescriptor, DWORD StringSDRevision,
                                                          void** SecurityDescriptor, DWORD* SecurityDescriptorSize) {
    auto& fp = FakeProcessApi::Current();
    const std::string sddl = fake::Narrow(StringSecurityDescriptor);
    fp.Log("ConvertStringSecurityDescriptorToSecurityDescriptorW(" + sddl + ")");
    if (StringSDRevision != SDDL_REVISION_1 || SecurityDescriptor == nullptr || SecurityDescriptorSize != nullptr) {
        fp.violations.push_back("ConvertStringSecurityDescriptorToSecurityDescriptorW arguments");
    }
    if (auto error = fp.Fails("ConvertStringSecurityDescriptorToSecurityDescriptorW")) return fake::Fail(*error), 0;
    const auto sid = [](const std::string& text) {
        const std::map<std::string, std::string> known = {
            {"SY", "S-1-5-18"}, {"BA", "S-1-5-32-544"}, {"OW", "S-1-3-4"}};
        return fake::SidBytes(known.count(text) != 0 ? known.at(text) : text);
    };
    const std::regex form(R"(D:((\(A;;0x[0-9a-fA-F]+;;;[\w-]+\))+)O:(\w+))");
    std::smatch parts;
    if (!std::regex_match(sddl, parts, form)) {
        fp.violations.push_back("SDDL the fake does not read: " + sddl);
        return fake::Fail(ERROR_INVALID_PARAMETER), 0;
    }
    std::vector<std::uint8_t> aces;
    int count = 0;
    const std::regex ace(R"(\(A;;0x([0-9a-fA-F]+);;;([\w-]+)\))");
    const std::string dacl = parts[1];
    for (std::sregex_iterator it(dacl.begin(), dacl.end(), ace), end; it != end; ++it, ++count) {
        const std::vector<std::uint8_t> trustee = sid((*it)[2]);
        const auto size = static_cast<std::uint32_t>(8 + trustee.size());
        const auto mask = static_cast<std::uint32_t>(std::stoul((*it)[1], nullptr, 16));
        for (const std::uint32_t byte :
             {0u, 0u, size & 0xFF, size >> 8, mask & 0xFF, mask >> 8 & 0xFF, mask >> 16 & 0xFF, mask >> 24})
            aces.push_back(static_cast<std::uint8_t>(byte));
        aces.insert(aces.end(), trustee.begin(), trustee.end());
    }
    const std::vector<std::uint8_t> owner = sid(parts[3]);
    const auto aclSize = static_cast<std::uint32_t>(8 + aces.size());
    const std::uint32_t ownerAt = 20 + aclSize;
    // The header: revision, DACL present and self-relative, the owner's offset, the DACL's at 20; the ACL
    // header: revision 2, its size, its count.
    std::vector<std::uint8_t> sd(28);
    sd[0] = 1;
    sd[2] = 0x04;
    sd[3] = 0x80;
    sd[4] = static_cast<std::uint8_t>(ownerAt);
    sd[16] = 20;
    sd[20] = 2;
    sd[22] = static_cast<std::uint8_t>(aclSize);
    sd[24] = static_cast<std::uint8_t>(count);
    sd.insert(sd.end(), aces.begin(), aces.end());
    sd.insert(sd.end(), owner.begin(), owner.end());
    std::uint8_t* at = sd.data();
    fp.securityCopies[at] = std::move(sd);
    *SecurityDescriptor = at;
    return 1;
}

BOOL IsWellKnownSid(void* pSid, WELL_KNOWN_SID_TYPE WellKnownSidType) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("IsWellKnownSid");
    if (WellKnownSidType != WinLocalSystemSid && WellKnownSidType != WinBuiltinAdministratorsSid) {
        fp.violations.push_back("IsWellKnownSid of a type the fake does not know");
    }
    const std::vector<std::uint8_t> known =
        fake::SidBytes(WellKnownSidType == WinLocalSystemSid ? "S-1-5-18" : "S-1-5-32-544");
    const auto* sid = static_cast<const std::uint8_t*>(pSid);
    if (sid[1] != known[1]) return 0;
    return std::equal(known.begin(), known.end(), sid) ? 1 : 0;
}

BOOL ConvertSidToStringSidW(void* Sid, WCHAR** StringSid) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("ConvertSidToStringSidW");
    if (auto error = fp.Fails("ConvertSidToStringSidW")) return fake::Fail(*error), 0;
    const std::string text = fake::SidText(static_cast<const std::uint8_t*>(Sid));
    std::vector<std::uint8_t> copy((text.size() + 1) * sizeof(WCHAR));
    auto* wide = reinterpret_cast<WCHAR*>(copy.data());
    for (std::size_t i = 0; i < text.size(); ++i) wide[i] = static_cast<WCHAR>(text[i]);
    fp.securityCopies[copy.data()] = std::move(copy);
    *StringSid = wide;
    return 1;
}

HLOCAL LocalFree(HLOCAL hMem) {
    auto& fp = FakeProcessApi::Current();
    fp.Log("LocalFree");
    if (fp.securityCopies.erase(hMem) == 0) {
        fp.violations.push_back("LocalFree of memory that Windows did not allocate");
        return hMem;
    }
    return nullptr;
}

}  // namespace win
