// UTF-8 and UTF-16 as the fleet view meets them: file names in UTF-16, records and output in UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace fleet {

// An unpaired surrogate becomes U+FFFD.
std::string Utf8(std::u16string_view text);
// Bytes that are not UTF-8 become U+FFFD each.
std::u16string Utf16(std::string_view text);

// A name as the fleet compares names, without case: the letters of ASCII, Latin-1, Greek and Cyrillic (the
// letters a computer name is written in) in upper case; others as they are.
std::u16string FoldedName(std::u16string_view name);

// How many characters (code points) a UTF-8 text shows as, and its first `count` of them.
std::size_t Columns(std::string_view text);
std::string FirstColumns(std::string_view text, std::size_t count);

}  // namespace fleet
