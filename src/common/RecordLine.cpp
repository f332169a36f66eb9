#include "common/RecordLine.h"

namespace record {

namespace {

constexpr Seconds kDay = 86'400;

// The value of `count` decimal digits at `at`, or -1.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

std::optional<Seconds> ParseTime(std::string_view text) {
    if (text.size() != kTimeSize) return {};
    for (const auto& [at, separator] : {std::pair{4, '-'}, {7, '-'}, {10, 'T'}, {13, ':'}, {16, ':'}, {19, 'Z'}}) {
        if (text[static_cast<std::size_t>(at)] != separator) return {};
    }
    const int year = Digits(text, 0, 4);
    const int month = Digits(text, 5, 2);
    const int day = Digits(text, 8, 2);
    const int hour = Digits(text, 11, 2);
    const int minute = Digits(text, 14, 2);
    const int second = Digits(text, 17, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return {};
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return {};
    return DaysFromCivil(year, month, day) * kDay + Seconds{hour} * 3600 + Seconds{minute} * 60 + second;
}

// UTF-8 as the standard defines it (no overlong forms, no surrogates, at most U+10FFFY) and no control
// character: C0, DEL and C1.
bool IsCleanUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            if (lead < 0x20 || lead == 0x7F) return false;
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned int low = 0x80;
        unsigned int high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
        }
        if (lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return false;  // C1
        i += length;
    }
    return true;
}

void AppendNumber(std::string& out, std::int64_t number, int digits) {
    std::string text = std::to_string(number);
    if (text.size() < static_cast<std::size_t>(digits))
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    out += text;
}

}  // namespace

// The days of a date, by the usual shift of the year to begin in March.
std::int64_t DaysFromCivil(int year, int month, int day) {
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - 719'468;
}

std::string RecordTime(Seconds time) {
    const std::int64_t days = (time >= 0 ? time : time - (kDay - 1)) / kDay;
    const Seconds inDay = time - days * kDay;
    // The inverse of DaysFromCivil.
    const std::int64_t z = days + 719'468;
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const std::int64_t dayOfEra = z - era * 146'097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const std::int64_t month = shifted < 10 ? shifted + 3 : shifted - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    std::string text;
    AppendNumber(text, year, 4);
    text += '-';
    AppendNumber(text, month, 2);
    text += '-';
    AppendNumber(text, day, 2);
    text += 'T';
    AppendNumber(text, inDay / 3600, 2);
    text += ':';
    AppendNumber(text, inDay / 60 % 60, 2);
    text += ':';
    AppendNumber(text, inDay % 60, 2);
    text += 'Z';
    return text;
}

std::optional<RecordLine> ParseRecordLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() + 2 > kMaxLine || !IsCleanUtf8(line)) return {};
    const std::optional<Seconds> time = ParseTime(line.substr(0, kTimeSize));
    if (!time || line.size() < kTimeSize + 1 || line[kTimeSize] != ' ') return {};
    line.remove_prefix(kTimeSize + 1);
    const std::size_t nameEnd = line.find(' ');
    if (nameEnd == 0 || nameEnd == std::string_view::npos) return {};
    RecordLine record;
    record.time = *time;
    record.computer = line.substr(0, nameEnd);
    line.remove_prefix(nameEnd + 1);
    if (line.empty() || line[0] < '0' || line[0] > '2' || (line.size() > 1 && line[1] != ' ')) return {};
    record.status = line[0] - '0';
    record.text = line.size() > 2 ? line.substr(2) : std::string_view{};
    return record;
}

}  // namespace record
