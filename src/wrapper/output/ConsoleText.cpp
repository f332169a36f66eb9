#include "wrapper/output/ConsoleText.h"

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

std::size_t WholeUtf8(std::string_view bytes) {
    // A sequence has at most four bytes: its first one is among the last four.
    for (std::size_t back = 1; back <= 4 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<std::uint8_t>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;
        return Utf8Length(byte) > back ? bytes.size() - back : bytes.size();
    }
    return bytes.size();
}

}  // namespace

std::size_t WholeCharacters(std::string_view bytes, const CharacterBytes& shape) {
    if (shape.utf8) return WholeUtf8(bytes);
    // A trail byte may look like a lead byte: only a walk from the start tells them apart.
    std::size_t at = 0;
    while (at < bytes.size()) at += IsLeadByte(static_cast<std::uint8_t>(bytes[at]), shape) ? 2U : 1U;
    return at > bytes.size() ? bytes.size() - 1 : bytes.size();
}

ConsoleText::ConsoleText() : codePage_(GetACP()) {
    shape_.utf8 = codePage_ == CP_UTF8;
    CPINFO info{};
    // Without its description the code page is taken for one byte a character: a split character then
    // shows as two wrong ones, nothing worse. A code page without lead bytes gives zeros, as no ranges.
    if (!shape_.utf8 && GetCPInfo(codePage_, &info)) {
        for (UINT i = 0; i < MAX_LEADBYTES; ++i) shape_.leadRanges[i] = info.LeadByte[i];
    }
}

std::u16string ConsoleText::Take(std::string_view bytes) {
    kept_ += bytes;
    const std::size_t whole = WholeCharacters(kept_, shape_);
    std::u16string text = Convert(std::string_view(kept_).substr(0, whole));
    kept_.erase(0, whole);
    return text;
}

std::u16string ConsoleText::Rest() {
    std::u16string text = Convert(kept_);
    kept_.clear();
    return text;
}

std::u16string ConsoleText::Convert(std::string_view bytes) const {
    if (bytes.empty()) return {};
    const auto size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage_, 0, bytes.data(), size, nullptr, 0);
    std::u16string text(static_cast<std::size_t>(length > 0 ? length : 0), u'\0');
    if (length > 0 && MultiByteToWideChar(codePage_, 0, bytes.data(), size, text.data(), length) == length) {
        return text;
    }
    // A conversion that fails still shows the bytes: ASCII as it is, every other byte as a character of its own.
    text.clear();
    for (const char byte : bytes) text += static_cast<char16_t>(static_cast<std::uint8_t>(byte));
    return text;
}

}  // namespace wrapper
