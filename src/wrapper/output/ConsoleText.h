// The tool's bytes, text in the ANSI code page, as UTF-16 for a console, which would read bytes in a code page
// of its own; a character whose bytes two reads of the pipe split waits for its last byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "wrapper/win/Api.h"

namespace wrapper {

// How a code page makes characters of bytes: UTF-8, or one byte each but for the lead bytes of two-byte
// characters (GetCPInfo's ranges, in pairs, ended by a zero pair).
struct CharacterBytes {
    bool utf8 = false;
    std::uint8_t leadRanges[win::MAX_LEADBYTES] = {};
};

// The length of the longest start of `bytes` that ends between two characters.
std::size_t WholeCharacters(std::string_view bytes, const CharacterBytes& shape);

class ConsoleText {
public:
    ConsoleText();  // the ANSI code page (GetACP) and its characters' bytes (GetCPInfo)
    // The whole characters of what came before and `bytes`; the `last` text gives all that was kept.
    std::u16string Take(std::string_view bytes, bool last = false);

private:
    win::UINT codePage_;
    CharacterBytes shape_;
    std::string kept_;
};

}  // namespace wrapper
