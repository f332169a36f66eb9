// The whole run, also when memory runs out: a run that meets std::bad_alloc anywhere up to its end says
// so on standard error and is no answer (status 2), its record and its event written from the memory kept
// for the end (base/Reserve.h). The same when std::terminate meets a std::bad_alloc (in a function no
// failure may leave, on a thread of the wrapper's own); any other failure that reaches std::terminate ends
// the run with status 2 and a line, without a record.
#pragma once

#include <string>
#include <vector>

namespace wrapper {

// The run's status is final: its record is written (or was not asked for). Memory that runs out after this
// (its event, its output's end) writes no second record: the run ends with this status.
void NoteFinished(int status) noexcept;
// A new run: nothing is recorded yet, and no thread runs its end.
void NoteStarted() noexcept;

// Whether this thread may run the run's end: the first thread that asks, and that thread again. Another one
// (std::terminate on the log's thread while the end waits for it) would write a second record.
bool TakeTheEnd() noexcept;
// For a thread that may not: it sleeps until the end under way ends the process.
[[noreturn]] void WaitForTheEnd();

// RunWrapper, and the end of a run that ran out of memory; returns the exit status.
int RunToTheEnd(const std::vector<std::u16string>& arguments);

// The end of a run that ran out of memory: the line on standard error, then, where the arguments still
// say where (a usage error has neither), the record and the event "no report: out of memory", from the
// reserve. Should even the reserve run out, the line is all there is. Status 2.
int EndShortOfMemory(const std::vector<std::u16string>& arguments) noexcept;

// What std::terminate ends the run with (TerminateHandler.cpp; call inside the handler, where the failure
// that reached it is the current exception): for a std::bad_alloc during RunToTheEnd, the end above, once;
// for anything else, the line "internal failure (out of memory?)". Status 2. On a thread other than the one
// that runs the end, it waits for that end (WaitForTheEnd).
int EndOnTerminate();

}  // namespace wrapper
