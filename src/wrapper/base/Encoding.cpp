#include "wrapper/base/Encoding.h"

#include "wrapper/win/Api.h"

namespace wrapper {

namespace {

using namespace win;

// ASCII as it is, anything else '?'.
std::string AsciiOnly(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    }
    return out;
}

std::string Utf16ToUtf8OrEmpty(std::u16string_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), size, nullptr, nullptr) != size) return {};
    return out;
}

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
    if (ansi.empty()) return {};
    const UINT codePage = GetACP();
    const int length = static_cast<int>(ansi.size());
    const int size = MultiByteToWideChar(codePage, 0, ansi.data(), length, nullptr, 0);
    if (size <= 0) return AsciiOnly(ansi);
    std::u16string wide(static_cast<std::size_t>(size), u'\0');
    if (MultiByteToWideChar(codePage, 0, ansi.data(), length, wide.data(), size) != size) return AsciiOnly(ansi);
    std::string utf8 = Utf16ToUtf8OrEmpty(wide);
    return utf8.empty() ? AsciiOnly(ansi) : utf8;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    return Utf16ToUtf8OrEmpty(text);
}

std::u16string Utf8ToUtf16(std::string_view text) {
    // UTF-16 never takes more units than UTF-8 takes bytes: one call, into room for the longest.
    std::u16string wide(text.size(), u'\0');
    const int length = static_cast<int>(text.size());
    const int size = text.empty() ? 0 : MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), length);
    if (size > 0) return wide.erase(static_cast<std::size_t>(size));
    char16_t* unit = wide.data();
    for (const char c : text) *unit++ = static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'?';
    return wide;
}

}  // namespace wrapper
