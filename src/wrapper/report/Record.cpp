#include "wrapper/report/Record.h"

#include <algorithm>

namespace wrapper {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kNotInFileName = " \\/:*?\"<>|";

bool IsContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

bool IsReplacedAscii(char32_t c, std::string_view also) {
    return c < 0x20 || c == 0x7F || (c < 0x80 && also.find(static_cast<char>(c)) != std::string_view::npos);
}

// How many code units at `at` make a control (C0, DEL, C1), a line or paragraph separator (U+2028, U+2029:
// line ends to some readers) or an ASCII character of `also`; 0 for any other character.
std::size_t ReplacedAt(std::string_view text, std::size_t at, std::string_view also) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (IsReplacedAscii(c, also)) return 1;
    if (c == 0xC2 && at + 1 < text.size() && IsContinuation(text[at + 1]) &&
        static_cast<unsigned char>(text[at + 1]) <= 0x9F)
        return 2;
    const std::string_view three = text.substr(at, 3);
    return three == "\xE2\x80\xA8" || three == "\xE2\x80\xA9" ? 3 : 0;
}

std::size_t ReplacedAt(std::u16string_view text, std::size_t at, std::string_view also) {
    const char16_t c = text[at];
    return IsReplacedAscii(c, also) || (c >= 0x80 && c <= 0x9F) || c == u'\u2028' || c == u'\u2029' ? 1 : 0;
}

// Each character ReplacedAt finds becomes one `with`, in the same encoding, so that a file name and the
// record's field agree.
template <typename Out, typename Char>
void AppendReplaced(Out& out, std::basic_string_view<Char> text, std::string_view also, Char with) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t replaced = ReplacedAt(text, i, also);
        out += replaced == 0 ? text[i] : with;
        i += replaced == 0 ? 1 : replaced;
    }
}

template <typename Out, typename Char>
void AppendNameField(Out& out, std::basic_string_view<Char> name) {
    if (name.empty()) out += Char('-');
    AppendReplaced(out, name, kNotInFileName, Char('_'));
}

// The text's lines joined by one blank, trailing empty lines dropped, each character ReplacedAt finds a
// blank.
template <typename Out>
void AppendOneLine(Out& out, std::string_view text) {
    std::size_t kept = out.size();  // up to the last non-empty line
    for (bool first = true; !text.empty(); first = false) {
        const std::string_view line = text.substr(0, text.find(kLineEnd));
        if (!first) out += ' ';
        AppendReplaced(out, line, {}, ' ');
        if (!line.empty()) kept = out.size();
        text.remove_prefix(std::min(text.size(), line.size() + kLineEnd.size()));
    }
    out.resize(kept);
}

}  // namespace

std::string RecordText(const std::vector<RecordPart>& parts) {
    std::vector<std::string> fields;
    for (const RecordPart& part : parts) AppendOneLine(fields.emplace_back(), part.text);
    // What the whole parts after each part take, with a blank each.
    std::vector<std::size_t> wholeAfter(parts.size() + 1, 0);
    for (std::size_t i = parts.size(); i-- > 0;) {
        const bool counts = !parts[i].mayBeCut && !fields[i].empty();
        wholeAfter[i] = wholeAfter[i + 1] + (counts ? fields[i].size() + 1 : 0);
    }
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string& field = fields[i];
        const std::size_t taken = text.size() + (text.empty() ? 0 : 1) + wholeAfter[i + 1];
        std::size_t room = taken < kMaxRecordReport ? kMaxRecordReport - taken : 0;
        // What may be cut is cut to the room left, never inside a character.
        if (parts[i].mayBeCut && field.size() > room) {
            while (room > 0 && IsContinuation(field[room])) --room;
            field.resize(room);
        }
        if (field.empty()) continue;
        if (!text.empty()) text += ' ';
        text += field;
    }
    return text;
}

FileName RecordName(std::u16string_view name) {
    FileName field;
    AppendNameField(field, name);
    return field;
}

RecordLine LogRecord(const UtcTime& time, std::string_view computerName, int status, std::string_view text) {
    // "YYYY-MM-DDTHH:MM:SSZ ": each number with its width, and what follows it.
    const struct {
        int number;
        int digits;
        char after;
    } stamp[] = {{time.year, 4, '-'}, {time.month, 2, '-'},  {time.day, 2, 'T'},
                 {time.hour, 2, ':'}, {time.minute, 2, ':'}, {time.second, 2, 'Z'}};
    RecordLine record;
    for (const auto& field : stamp) {
        int length = 1;
        for (int rest = field.number / 10; rest > 0; rest /= 10) ++length;
        for (; length < field.digits; ++length) record += '0';
        record.AppendNumber(static_cast<std::uint64_t>(std::max(field.number, 0)));
        record += field.after;
    }
    // A name with a blank or a control byte would shift or split the fields.
    record += ' ';
    AppendNameField(record, computerName);
    record += ' ';
    record.AppendNumber(static_cast<std::uint64_t>(std::max(status, 0)));
    const std::size_t beforeText = record.size();
    record += ' ';
    AppendOneLine(record, text);
    if (record.size() == beforeText + 1) record.resize(beforeText);
    // A record always ends its line, a text past the line's room cut between two characters: the fleet view
    // reads a line with half a character as no record.
    std::size_t size = std::min(record.size(), RecordLine::kCapacity - kLineEnd.size());
    while (size < record.size() && IsContinuation(record.c_str()[size])) --size;
    record.resize(size);
    record += kLineEnd;
    return record;
}

}  // namespace wrapper
