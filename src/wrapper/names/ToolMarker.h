// The mark of a tool at work, which outlives a killed wrapper: a tool's job outlives its wrapper (a killed
// wrapper must not cut a restart short) while a dead wrapper's run lock is free at once. So every tool holds
// a handle to one machine-wide event, whose name exists exactly as long as some tool holds it; a run that
// has the lock waits until the name is gone before it starts a tool of its own.
#pragma once

#include <cstdint>

#include "wrapper/base/Failure.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

constexpr char16_t kToolMarkerName[] = u"Global\\ics-repair-tool-at-work";

// A name cannot be waited for: while it exists, the wait looks again this often.
constexpr std::uint32_t kEarlierToolPollMs = 250;

// This program's handle to the marker while it hands the tool one; the failure also when the name was there
// and is not the wrapper's.
Result<win::unique_handle> CreateToolMarker();
// Puts a handle to the marker into the tool's process, which holds it until it ends.
MaybeFailure HandMarkerTo(win::HANDLE marker, win::HANDLE process);

// Nothing once no earlier run's tool is at work (at once, as a rule), waiting at most `waitMs`; else the
// budget's end, a marker another program made (refused at once), or the look's Windows failure.
MaybeFailure WaitForEarlierTool(std::uint32_t waitMs);

}  // namespace wrapper
