#include "wrapper/names/ToolMarker.h"

#include "wrapper/base/Budget.h"
#include "wrapper/names/NameOwner.h"
#include "wrapper/names/Texts.h"

namespace wrapper {

using namespace win;

Result<unique_handle> CreateToolMarker() {
    return CreateNamed(NamedObject::Marker, kToolMarkerName, texts::kNamesNoMarker);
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
        {
            // Closed before the wait, so that this run's own look does not keep the name alive.
            const unique_handle marker(OpenEventW(kMarkerRights, 0, kToolMarkerName));
            if (!marker && GetLastError() == ERROR_FILE_NOT_FOUND) return std::nullopt;
            if (!marker) return Failure{texts::kNamesNoLookForTool, "OpenEventW", GetLastError()};
            // Another program's marker is no tool at work: waiting for it would wait for nothing.
            if (MaybeFailure notOurs = NotTheWrappers(marker.get(), kToolMarkerName, texts::kNamesNoLookForTool)) {
                return notOurs;
            }
        }
        const ULONGLONG waited = GetTickCount64() - start;
        if (waited >= waitMs) return RanOut(texts::kNamesWaitingForEarlierTool);
        const ULONGLONG left = waitMs - waited;
        Sleep(static_cast<DWORD>(left < kEarlierToolPollMs ? left : kEarlierToolPollMs));
    }
}

}  // namespace wrapper
