#include "wrapper/names/ToolMarker.h"

#include "wrapper/base/Budget.h"
#include "wrapper/base/StdErr.h"
#include "wrapper/names/LockSecurity.h"
#include "wrapper/names/NameOwner.h"
#include "wrapper/names/Texts.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

namespace {

using namespace win;

enum class Look : std::uint8_t { Gone, Found };

// Gone once no tool is at work; Found while some process holds a marker that is the wrapper's. The handle is
// closed at once: this run's own handle must not keep the name alive.
Result<Look> LookForMarker() {
    const unique_handle marker(OpenEventW(kMarkerRights, 0, kToolMarkerName));
    if (!marker) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return Look::Gone;
        return Failure{std::string(texts::kNamesNoLookForTool), "OpenEventW", error};
    }
    // A marker that another program made is no tool at work: waiting for it would wait for nothing.
    if (MaybeFailure notOurs = NotTheWrappers(marker.get(), kToolMarkerName, texts::kNamesNoLookForTool)) {
        return *notOurs;
    }
    return Look::Found;
}

}  // namespace

Result<unique_handle> CreateToolMarker() {
    Result<unique_local> security = NameSecurity(kMarkerSddl, texts::kNamesNoMarker);
    if (!security) return security.failure();
    // Not inheritable: the tool gets its own handle put into it (HandMarkerTo), never by inheritance.
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), security->get(), 0};
    // Never signalled: only its name matters.
    unique_handle marker(CreateEventExW(&attributes, kToolMarkerName, 0, kMarkerRights));
    if (!marker) return Failure{std::string(texts::kNamesNoMarker), "CreateEventExW", GetLastError()};
    // Taken since this run looked: the tool would hold another program's name, which then outlives it.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (MaybeFailure notOurs = NotTheWrappers(marker.get(), kToolMarkerName, texts::kNamesNoMarker)) {
            return *notOurs;
        }
    }
    return marker;
}

MaybeFailure HandMarkerTo(HANDLE marker, HANDLE process) {
    // The tool's handle stays the tool's: this program never closes it. Inheritable there, as an inherited
    // handle was, so that what the tool starts with inheritance holds the marker too.
    HANDLE toolsOwn = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), marker, process, &toolsOwn, 0, 1, DUPLICATE_SAME_ACCESS)) {
        return Failure{std::string(texts::kNamesNoMarker), "DuplicateHandle", GetLastError()};
    }
    return std::nullopt;
}

MaybeFailure WaitForEarlierTool(std::uint32_t waitMs) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const Result<Look> look = LookForMarker();
        if (!look) return look.failure();
        if (*look == Look::Gone) return std::nullopt;
        const ULONGLONG waited = GetTickCount64() - start;
        if (waited >= waitMs) return RanOut(texts::kNamesWaitingForEarlierTool);
        const ULONGLONG left = waitMs - waited;
        Sleep(static_cast<DWORD>(left < kEarlierToolPollMs ? left : kEarlierToolPollMs));
    }
}

}  // namespace wrapper
