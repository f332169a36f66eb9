// Runs ics-repair.exe from the wrapper's own folder, its standard output and error through pipes, and hands
// every byte on as it arrives. The run is over when the tool ends, whatever still holds its pipes, and it
// has a deadline: a tool still running when its time is up is ended with everything it started, so that
// nothing the tool does can hold the wrapper past the limits of the engines that run it. At the close of
// this program's console the run is over at once and the tool is left to end alone.
#pragma once

#include <functional>
#include <string_view>

#include "wrapper/run/ToolOutcome.h"

namespace wrapper {

// The tool is found only beside this program (never through PATH or the current directory) and gets no
// arguments; its standard input is this program's own, its standard error is handed on to this program's
// (base/StdErr.h). Its time counts from this call, before its start. What it wrote before it ended counts,
// also when it ends in the last moment before its deadline. Nothing is said here: the outcome holds what is
// to be said.
ToolOutcome RunTool(const std::function<void(std::string_view)>& handOn, const ToolLimit& limit);

// The outcome of a run that never started the tool: the failure, to be said, and its reason.
ToolOutcome NotRun(const Failure& failure);

}  // namespace wrapper
