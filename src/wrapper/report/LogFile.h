// The record of a run, appended to the log that /log names, under the log's own lock.
#pragma once

#include <cstdint>
#include <string_view>

#include "wrapper/base/Failure.h"
#include "wrapper/base/Outcome.h"
#include "wrapper/names/LogLock.h"
#include "wrapper/output/Interrupt.h"

namespace wrapper {

// The log's calls run on a thread of their own, waited for at most this long; with the lock's wait, the
// record's whole time.
constexpr std::uint32_t kLogAnswerMs = 15'000;
constexpr std::uint32_t kRecordMs = kLogLockWaitMs + kLogAnswerMs;

// Written (no failure), or not and why, in the words of the line on standard error; a log refused gives the
// run's reason too.
struct LogWrite {
    MaybeFailure failure;
    std::string_view refused = {};
};

// The record, made without the heap; `logPath` ends in a null. Within what `end` has left, which the lock's
// wait and the thread's share as they share kRecordMs.
LogWrite AppendRecord(std::u16string_view logPath, int status, std::string_view report, EndClock& end);

// The outcome the event and the exit status give after the record.
Outcome AfterRecord(const Outcome& outcome, const LogWrite& write);

}  // namespace wrapper
