// The record of a run, appended to the log that /log names: one write in append mode. /log names a file, or
// a folder (an existing one, or any path ending in '\'), where each computer writes its own COMPUTER.log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fleet {

// An open that meets a sharing or lock violation (a reader or a backup holding the file) is tried again
// this often, for at most this long.
constexpr std::uint32_t kLockRetryMs = 250;
constexpr std::uint32_t kLockWaitMs = 10'000;

// Writes the record of a run with this status and report (UTF-8), stamped with the time and the computer's
// name. A log that cannot be opened or written is said on standard error, and nothing else changes.
void AppendRecord(const std::u16string& logPath, int status, std::string_view report);

}  // namespace fleet
