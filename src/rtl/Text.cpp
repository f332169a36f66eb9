#include "rtl/Text.h"

namespace rtl {

void AppendDecimal(std::u16string& text, std::int64_t number) {
    char16_t digits[24];
    int count = 0;
    // Work in unsigned so that the most negative number has a magnitude too.
    std::uint64_t magnitude = number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
    do {
        digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0) text += u'-';
    while (count > 0) text += digits[--count];
}

void AppendHex(std::u16string& text, std::uint64_t number, int digits) {
    static constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) text += kHexDigits[(number >> shift) & 0xF];
}

std::u16string WidenAscii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace rtl
