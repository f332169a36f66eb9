// The wrapper's run, top to bottom: arguments, lock, mode, record, event, status.
#pragma once

#include <string>
#include <vector>

#include "wrapper/Arguments.h"
#include "wrapper/base/Outcome.h"

namespace wrapper {

// The whole run, given the arguments after the program's name; returns the exit status.
int RunWrapper(const std::vector<std::u16string>& arguments);

// The outcome in its places, as every run ends: the record, the event and the exit status, without the heap.
int FinishRun(const Arguments& arguments, const EndOutcome& outcome);

}  // namespace wrapper
