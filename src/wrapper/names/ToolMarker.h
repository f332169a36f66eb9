// The mark of a tool at work: a machine-wide event whose name lives exactly as long as some tool holds it, so
// that it outlives a killed wrapper, whose run lock is free at once while its tool may still work.
#pragma once

#include <cstdint>

#include "wrapper/base/Failure.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

constexpr char16_t kToolMarkerName[] = u"Global\\ics-repair-tool-at-work";

// A name cannot be waited for: while it exists, the wait looks again this often.
constexpr std::uint32_t kEarlierToolPollMs = 250;

// This program's handle to the marker while it hands the tool one (CreateNamed).
Result<win::unique_handle> CreateToolMarker();
// Puts a handle to the marker into the tool's process, which holds it until it ends.
MaybeFailure HandMarkerTo(win::HANDLE marker, win::HANDLE process);

// Nothing once no earlier run's tool is at work (at once, as a rule), waiting at most `waitMs`; else the
// budget's end, a marker another program made (refused at once), or the look's Windows failure.
MaybeFailure WaitForEarlierTool(std::uint32_t waitMs);

}  // namespace wrapper
