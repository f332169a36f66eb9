#include "wrapper/names/ToolMarker.h"

#include <string>

#include "wrapper/base/Budget.h"
#include "wrapper/names/NameOwner.h"
#include "wrapper/names/Texts.h"

namespace wrapper {

namespace {

using namespace win;

// Whether some process holds a marker that is the wrapper's. The handle is closed at once, so that this
// run's own look does not keep the name alive.
Result<bool> MarkerFound() {
    const unique_handle marker(OpenEventW(kMarkerRights, 0, kToolMarkerName));
    if (!marker) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return false;
        return Failure{texts::kNamesNoLookForTool, "OpenEventW", error};
    }
    // Another program's marker is no tool at work: waiting for it would wait for nothing.
    if (MaybeFailure notOurs = NotTheWrappers(marker.get(), kToolMarkerName, texts::kNamesNoLookForTool)) {
        return *notOurs;
    }
    return true;
}

}  // namespace

Result<unique_handle> CreateToolMarker() {
    Result<unique_local> security = NameSecurity(kMarkerSddl, texts::kNamesNoMarker);
    if (!security) return security.failure();
    // Not inheritable: the tool gets its own handle put into it (HandMarkerTo), never by inheritance.
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), security->get(), 0};
    // Never signalled: only its name matters.
    unique_handle marker(CreateEventExW(&attributes, kToolMarkerName, 0, kMarkerRights));
    if (!marker) return Failure{texts::kNamesNoMarker, "CreateEventExW", GetLastError()};
    // Made since this run looked: the tool would hold another program's name, which then outlives it.
    if (MaybeFailure notOurs = NotOursIfFound(marker.get(), kToolMarkerName, texts::kNamesNoMarker)) return *notOurs;
    return marker;
}

MaybeFailure HandMarkerTo(HANDLE marker, HANDLE process) {
    // The tool's handle is the tool's, never closed here; inheritable there, so that what the tool starts
    // with inheritance holds the marker too.
    HANDLE toolsOwn = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), marker, process, &toolsOwn, 0, 1, DUPLICATE_SAME_ACCESS)) {
        return Failure{texts::kNamesNoMarker, "DuplicateHandle", GetLastError()};
    }
    return std::nullopt;
}

MaybeFailure WaitForEarlierTool(std::uint32_t waitMs) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const Result<bool> found = MarkerFound();
        if (!found) return found.failure();
        if (!*found) return std::nullopt;
        const ULONGLONG waited = GetTickCount64() - start;
        if (waited >= waitMs) return RanOut(texts::kNamesWaitingForEarlierTool);
        const ULONGLONG left = waitMs - waited;
        Sleep(static_cast<DWORD>(left < kEarlierToolPollMs ? left : kEarlierToolPollMs));
    }
}

}  // namespace wrapper
