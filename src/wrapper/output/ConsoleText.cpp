#include "wrapper/output/ConsoleText.h"

#include <algorithm>
#include <iterator>

namespace wrapper {

namespace {

using namespace win;

bool IsLeadByte(std::uint8_t byte, const CharacterBytes& shape) {
    for (std::size_t i = 0; i + 1 < MAX_LEADBYTES && shape.leadRanges[i] != 0; i += 2) {
        if (byte >= shape.leadRanges[i] && byte <= shape.leadRanges[i + 1]) return true;
    }
    return false;
}

// How many bytes a UTF-8 sequence has by its first byte; 1 for a continuation byte or ASCII.
std::size_t Utf8Length(std::uint8_t byte) {
    if (byte >= 0xF0 && byte <= 0xF4) return 4;
    if (byte >= 0xE0 && byte <= 0xEF) return 3;
    return byte >= 0xC2 && byte <= 0xDF ? 2 : 1;
}

std::u16string Convert(UINT codePage, std::string_view bytes) {
    if (bytes.empty()) return {};
    // No ANSI code page makes more UTF-16 units than it has bytes.
    std::u16string text(bytes.size(), u'\0');
    const auto size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, text.data(), size);
    if (length > 0) return text.substr(0, static_cast<std::size_t>(length));
    // A conversion that fails still shows the bytes: ASCII as it is, every other byte as a character of its own.
    std::transform(bytes.begin(), bytes.end(), text.begin(), [](char byte) { return static_cast<std::uint8_t>(byte); });
    return text;
}

}  // namespace

std::size_t WholeCharacters(std::string_view bytes, const CharacterBytes& shape) {
    // A UTF-8 sequence has at most four bytes: its first one is among the last four.
    for (std::size_t back = 1; shape.utf8 && back <= 4 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<std::uint8_t>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) != 0x80) return Utf8Length(byte) > back ? bytes.size() - back : bytes.size();
    }
    if (shape.utf8) return bytes.size();
    // A trail byte may look like a lead byte: only a walk from the start tells them apart.
    std::size_t at = 0;
    while (at < bytes.size()) at += IsLeadByte(static_cast<std::uint8_t>(bytes[at]), shape) ? 2U : 1U;
    return at > bytes.size() ? bytes.size() - 1 : bytes.size();
}

ConsoleText::ConsoleText() : codePage_(GetACP()) {
    shape_.utf8 = codePage_ == CP_UTF8;
    CPINFO info{};
    // Without its description a code page is taken for one byte a character (a split character shows as two
    // wrong ones); one without lead bytes gives zeros, as no ranges.
    if (!shape_.utf8 && GetCPInfo(codePage_, &info)) {
        std::copy(std::begin(info.LeadByte), std::end(info.LeadByte), shape_.leadRanges);
    }
}

std::u16string ConsoleText::Take(std::string_view bytes, bool last) {
    kept_ += bytes;
    const std::size_t whole = last ? kept_.size() : WholeCharacters(kept_, shape_);
    std::u16string text = Convert(codePage_, std::string_view(kept_).substr(0, whole));
    kept_.erase(0, whole);
    return text;
}

}  // namespace wrapper
