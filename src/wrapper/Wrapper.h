// The wrapper's run, top to bottom: arguments, lock, mode, record, event, status; also when memory runs out
// (a std::bad_alloc anywhere up to its end, or one that reaches std::terminate), as one end per process.
#pragma once

#include <string>
#include <vector>

namespace wrapper {

// The whole run, given the arguments after the program's name; returns the exit status.
int RunWrapper(const std::vector<std::u16string>& arguments);

// std::terminate's status (inside its handler): for a std::bad_alloc in a run the end short of memory, once,
// else the line "internal failure (out of memory?)"; on a thread that does not run the end, it waits for that end.
int EndOnTerminate();

}  // namespace wrapper
