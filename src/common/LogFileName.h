// A computer's file in a log folder: its record name and ".log", with a '_' before a name that Windows takes
// for a device, as the wrapper names it and the fleet view reads it back. No Windows in it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace record {

// CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9 and their superscript-digit forms, in any case, also with an
// extension: names that Windows opens as a device in every folder.
bool IsDeviceName(std::u16string_view name);

// A device name, also behind '_'s ("CON", "_CON", "__CON"): its file gets one '_' more, so that no two names
// share a file and each reads back.
bool NeedsDeviceMark(std::u16string_view name);

// The file of the computer whose record name this is: "PC-0042.log", "_CON.log".
std::u16string LogFileOf(std::u16string_view recordName);

// The computer whose file this is: the name without ".log" (in any case), and without the '_' that the
// wrapper put before a device name ("_CON.log" is CON). Nothing when the name is no log's.
std::optional<std::u16string> ComputerOfLogFile(std::u16string_view fileName);

}  // namespace record
