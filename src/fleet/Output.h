// Standard output and error: a console gets the text as UTF-16 through WriteConsoleW, so that every name
// shows whatever the console's code page; a file or a pipe gets UTF-8 bytes (WriteConsoleW fails on a
// handle that is not a console: the vendor's page says to tell them apart with GetConsoleMode).
#pragma once

#include <string_view>

#include "common/WinTypes.h"

namespace fleet {

bool IsConsole(win::DWORD standardHandle);

// False when not all of it could be written.
bool WriteStandard(win::DWORD standardHandle, std::string_view utf8);

}  // namespace fleet
