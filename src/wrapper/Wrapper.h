// The wrapper's run, top to bottom: arguments, lock, mode, record, event, status.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "wrapper/Arguments.h"
#include "wrapper/base/Outcome.h"
#include "wrapper/output/Interrupt.h"

namespace wrapper {

// The whole run, given the arguments after the program's name; returns the exit status.
int RunWrapper(const std::vector<std::u16string>& arguments);
// The same, its signals taken by `interrupts` once the tool may run: kept by the caller past the output's end
// and an end short of memory, a signal after the record would else end the process with another status.
int RunWrapper(const std::vector<std::u16string>& arguments, std::optional<InterruptWatch>& interrupts);

// The outcome in its places, as every run ends: the record, the event and the exit status, without the heap.
int FinishRun(const Arguments& arguments, const Outcome& outcome);

}  // namespace wrapper
