// The record is UTF-8 on every machine, so that one log folder or file of a fleet is one text whatever the
// code pages of its machines.
#pragma once

#include <string>
#include <string_view>

#include "wrapper/base/FixedText.h"
#include "wrapper/base/Outcome.h"

namespace wrapper {

// Text in this machine's ANSI code page (the tool's report on a pipe) in UTF-8. Should Windows refuse the
// conversion, each byte above 0x7F becomes '?', so the result is UTF-8 all the same.
std::string AnsiToUtf8(std::string_view ansi);

// A computer's name in UTF-8 for a record's line, without the heap; empty should Windows refuse the conversion.
using NameUtf8 = FixedText<char, kEndTextBytes>;
NameUtf8 Utf16ToUtf8(std::u16string_view text);

// The end's UTF-8 (a record's text) in UTF-16 for the event log, without the heap. Should Windows refuse
// the conversion, each byte above 0x7F becomes '?'.
using EventText = FixedText<char16_t, kEndTextBytes>;
EventText Utf8ToUtf16(std::string_view text);

}  // namespace wrapper
