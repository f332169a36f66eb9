// The words of the named objects' lines on standard error and of their records' reasons.
#pragma once

#include <string_view>

namespace wrapper::texts {

inline constexpr std::string_view kNamesNoRunLock = "cannot take the machine's run lock";
inline constexpr std::string_view kNamesWaitingForAnotherRun = "waiting for another run";

inline constexpr std::string_view kNamesNoLookForTool = "cannot look for the tool of an earlier run";
inline constexpr std::string_view kNamesWaitingForEarlierTool = "waiting for an earlier run's tool";
inline constexpr std::string_view kNamesNoMarker = "cannot mark the run of ics-repair.exe for later runs";

// The log's lock: the record is written all the same.
inline constexpr std::string_view kNamesNoLogLock = "cannot take the log's lock, the record is written without it";
inline constexpr std::string_view kNamesLogLockBusy =
    "another record was still being written after 5 s, this one is written without the log's lock";
inline constexpr std::string_view kNamesLogLockNotOurs = ", the record is written without the log's lock";

// "NAME was made by another program (owner SID)", or "(no owner)": the SID, if any, and ')' follow.
inline constexpr std::string_view kNamesMadeByAnother = " was made by another program";
inline constexpr std::string_view kNamesOwner = " (owner ";
inline constexpr std::string_view kNamesNoOwner = " (no owner";

}  // namespace wrapper::texts
