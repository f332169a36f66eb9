#include "wrapper/base/Encoding.h"

#include "wrapper/win/Api.h"

namespace wrapper {

namespace {

using namespace win;

// What a conversion Windows refuses leaves: each ASCII byte as it is, anything else '?'.
template <typename Char, typename Out>
Out AsciiOnly(std::string_view text, Out out) {
    for (const char c : text) out += static_cast<unsigned char>(c) < 0x80 ? static_cast<Char>(c) : Char('?');
    return out;
}

// UTF-16 never takes more units than a code page takes bytes, nor UTF-8 more than three bytes a unit: one
// call each, into room for the longest (or all the room there is).
int ToUtf16(UINT codePage, std::string_view text, char16_t* out, std::size_t room) {
    const int length = static_cast<int>(text.size() < room ? text.size() : room);
    return text.empty() ? 0 : MultiByteToWideChar(codePage, 0, text.data(), length, out, length);
}

int ToUtf8(std::u16string_view text, char* out, std::size_t room) {
    const int length = static_cast<int>(text.size());
    return text.empty()
               ? 0
               : WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out, static_cast<int>(room), nullptr, nullptr);
}

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
    std::u16string wide(ansi.size(), u'\0');
    const int units = ToUtf16(GetACP(), ansi, wide.data(), wide.size());
    std::string utf8(3 * ansi.size(), '\0');
    const int size = units > 0 ? ToUtf8(wide.substr(0, static_cast<std::size_t>(units)), utf8.data(), utf8.size()) : 0;
    return size > 0 ? utf8.erase(static_cast<std::size_t>(size)) : AsciiOnly<char>(ansi, std::string());
}

NameUtf8 Utf16ToUtf8(std::u16string_view text) {
    NameUtf8 utf8;
    utf8.resize(static_cast<std::size_t>(ToUtf8(text, utf8.Data(), utf8.kCapacity)));  // 0: refused
    return utf8;
}

EventText Utf8ToUtf16(std::string_view text) {
    EventText wide;
    const int size = ToUtf16(CP_UTF8, text, wide.Data(), wide.kCapacity);
    if (size == 0 && !text.empty()) return AsciiOnly<char16_t>(text, EventText());
    wide.resize(static_cast<std::size_t>(size));
    return wide;
}

}  // namespace wrapper
