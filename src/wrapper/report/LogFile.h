// The record of a run, appended to the log that /log names, under the log's own lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wrapper/base/Failure.h"
#include "wrapper/base/Outcome.h"
#include "wrapper/names/LogLock.h"

namespace wrapper {

// An open that meets a sharing or lock violation (a reader or a backup holding the file) is tried again.
constexpr std::uint32_t kLockRetryMs = 250;
constexpr std::uint32_t kLockWaitMs = 10'000;

// The log's calls run on a thread of their own, waited for at most this long (a share that does not answer
// holds each call for the network's timeout, about 20 s); the last part follows the cancel of what still waits.
constexpr std::uint32_t kLogAnswerMs = 15'000;
constexpr std::uint32_t kLogCancelWaitMs = 1'000;
static_assert(kLockWaitMs < kLogAnswerMs - kLogCancelWaitMs, "a held file's retries fit in the wait");
// The log's lock and its calls; a shorter time (a closed console's) is shared between them in this ratio.
constexpr std::uint32_t kRecordMs = kLogLockWaitMs + kLogAnswerMs;

enum class LogRefusal { None, ReparsePoint, HardLink };

// Written (no failure), or not and why, in the words of the line on standard error.
struct LogWrite {
    MaybeFailure failure;
    LogRefusal refusal = LogRefusal::None;
};

// Says nothing but why the computer's name or the log's lock are missing.
LogWrite AppendRecord(const std::u16string& logPath, int status, std::string_view report,
                      std::uint32_t withinMs = kRecordMs);

// The outcome the event and the exit status give after the record.
Outcome AfterRecord(const Outcome& outcome, const LogWrite& write);

}  // namespace wrapper
