// The whole run, also when memory runs out (a std::bad_alloc anywhere up to its end, or one that reaches
// std::terminate): the line on standard error, then the record and the event "no report: out of memory",
// which the end makes without the heap, status 2.
#pragma once

#include <string>
#include <vector>

namespace wrapper {

// The run's record is written (or was not asked for): memory that runs out after it writes no second one,
// and the run keeps this status.
void NoteFinished(int status) noexcept;
// A new run: nothing is recorded yet, and no thread runs its end.
void NoteStarted() noexcept;
// The end has begun: memory that runs out inside it ends the run with the line alone.
void NoteEndBegun() noexcept;

// Whether this thread may run the run's end: the first thread that asks, and that thread again. Another one
// (std::terminate on the log's thread while the end waits for it) would write a second record.
bool TakeTheEnd() noexcept;
// For a thread that may not: it sleeps until the end under way ends the process.
[[noreturn]] void WaitForTheEnd();

// RunWrapper, and the end of a run that ran out of memory; returns the exit status.
int RunToTheEnd(const std::vector<std::u16string>& arguments);

// The end of a run that ran out of memory: the line, then, where the arguments still say where (a usage
// error has neither), the record and the event.
int EndShortOfMemory(const std::vector<std::u16string>& arguments) noexcept;

// std::terminate's status (inside its handler): for a std::bad_alloc in RunToTheEnd the end above, once, else
// the line "internal failure (out of memory?)"; on a thread that does not run the end, it waits for that end.
int EndOnTerminate();

}  // namespace wrapper
