#include "wrapper/base/Encoding.h"

#include "wrapper/win/Api.h"

namespace wrapper {

namespace {

using namespace win;

// What a conversion Windows refuses leaves: each ASCII byte as it is, anything else '?'.
template <typename Char>
std::basic_string<Char> AsciiOnly(std::string_view text) {
    std::basic_string<Char> out;
    for (const char c : text) out += static_cast<unsigned char>(c) < 0x80 ? static_cast<Char>(c) : Char('?');
    return out;
}

// UTF-16 never takes more units than a code page takes bytes, nor UTF-8 more than three bytes a unit: one
// call each, into room for the longest.
std::u16string ToUtf16(UINT codePage, std::string_view text) {
    std::u16string wide(text.size(), u'\0');
    const int length = static_cast<int>(text.size());
    const int size = text.empty() ? 0 : MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), length);
    return size > 0 ? wide.erase(static_cast<std::size_t>(size)) : AsciiOnly<char16_t>(text);
}

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
    const std::string utf8 = Utf16ToUtf8(ToUtf16(GetACP(), ansi));
    return utf8.empty() ? AsciiOnly<char>(ansi) : utf8;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string utf8(3 * text.size(), '\0');
    const int size = text.empty() ? 0
                                  : WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                        utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
    return utf8.erase(static_cast<std::size_t>(size));  // 0 when refused
}

std::u16string Utf8ToUtf16(std::string_view text) {
    return ToUtf16(CP_UTF8, text);
}

}  // namespace wrapper
