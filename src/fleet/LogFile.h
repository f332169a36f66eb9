// The record of a run, appended to the log that /log names: one write in append mode, so that records of
// machines writing to the same share at once never mix.
#pragma once

#include <string>

namespace fleet {

// Writes the record of a run with this status and report, stamped with the time and the computer's name.
// A log that cannot be opened or written is said on standard error, and nothing else changes.
void AppendRecord(const std::u16string& logPath, int status, std::string_view report);

}  // namespace fleet
