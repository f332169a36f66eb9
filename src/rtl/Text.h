// Small UTF-16 text helpers for the failure messages and reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

void AppendDecimal(std::u16string& text, std::int64_t number);

// Appends `number` as `digits` upper-case hexadecimal digits, with leading zeros.
void AppendHex(std::u16string& text, std::uint64_t number, int digits);

// ASCII-only widening, for names that the tool's own code provides.
std::u16string WidenAscii(std::string_view text);

}  // namespace rtl
