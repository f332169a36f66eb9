#include "fleet/Aggregate.h"

#include <cstring>

#include "fleet/Text.h"

namespace fleet {

namespace {

Seconds DayOf(Seconds time) {
    return (time >= 0 ? time : time - (kDay - 1)) / kDay * kDay;
}

void Count(std::string& text, std::uint64_t count, std::string_view one, std::string_view many) {
    if (count == 0) return;
    if (!text.empty()) text += "; ";
    text += std::to_string(count);
    text += ' ';
    text += count == 1 ? one : many;
}

}  // namespace

RunsPerDay RunsEndingOn(Seconds now) {
    RunsPerDay days;
    days.firstDay = DayOf(now) - static_cast<Seconds>(kChartDays - 1) * kDay;
    return days;
}

LogReader::LogReader(Computer& computer, Seconds now, RunsPerDay& days)
    : computer_(computer), name_(Utf8(computer.name)), foldedName_(FoldedName(computer.name)), now_(now), days_(days) {}

void LogReader::Feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const void* found = std::memchr(bytes.data(), '\n', bytes.size());
        const std::size_t end =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()) : bytes.size();
        const std::string_view piece = bytes.substr(0, end);
        if (!overlong_ && partial_.size() + piece.size() + 1 > record::kMaxLine) {
            overlong_ = true;
            partial_.clear();
            partial_.shrink_to_fit();
        }
        if (!found) {
            if (!overlong_) partial_ += piece;
            return;
        }
        if (overlong_) {
            ++computer_.note.tooLong;
            overlong_ = false;
        } else if (partial_.empty()) {
            Line(piece);
        } else {
            partial_ += piece;
            Line(partial_);
            partial_.clear();
        }
        bytes.remove_prefix(end + 1);
    }
}

void LogReader::End() {
    if (overlong_ || !partial_.empty()) computer_.note.noLineEnd = true;
    overlong_ = false;
    partial_.clear();
}

// The record's name and the file's agree without case: both are the computer's record name.
bool LogReader::IsOwnName(std::string_view name) const {
    return name == name_ || FoldedName(Utf16(name)) == foldedName_;
}

void LogReader::Line(std::string_view line) {
    const std::optional<record::RecordLine> parsed = record::ParseRecordLine(line);
    if (!parsed) {
        ++computer_.note.notRecords;
        return;
    }
    const record::RecordLine& record = *parsed;
    if (!IsOwnName(record.computer)) {
        ++computer_.note.otherComputer;
        return;
    }
    if (record.time > now_ + kDay) {
        ++computer_.note.future;
        return;
    }
    Computer& c = computer_;
    if (!c.hasRecord || record.time >= c.lastTime) {
        c.lastTime = record.time;
        c.lastStatus = record.status;
        c.lastText.assign(record.text);
    }
    if (!c.hasRecord || record.time < c.firstTime) c.firstTime = record.time;
    c.hasRecord = true;
    ++c.runs;
    if (record.status == 0 && (!c.lastRepaired || record.time > *c.lastRepaired)) c.lastRepaired = record.time;
    const Seconds sinceFirstDay = DayOf(record.time) - days_.firstDay;
    if (sinceFirstDay >= 0 && sinceFirstDay / kDay < static_cast<Seconds>(kChartDays)) {
        ++days_.runs[static_cast<std::size_t>(sinceFirstDay / kDay)][static_cast<std::size_t>(record.status)];
    }
}

Verdict VerdictOf(const Computer& computer, Seconds now, int silentDays) {
    if (computer.file.empty()) return Verdict::NeverSeen;
    if (!computer.hasRecord || computer.lastTime < now - static_cast<Seconds>(silentDays) * kDay)
        return Verdict::Silent;
    constexpr Verdict kByStatus[] = {Verdict::Repaired, Verdict::NotRepaired, Verdict::NoAnswer};
    return kByStatus[computer.lastStatus];
}

std::string_view VerdictName(Verdict verdict) {
    constexpr std::string_view kNames[kVerdicts] = {"repaired", "not repaired", "no answer", "silent", "never seen"};
    return kNames[static_cast<std::size_t>(verdict)];
}

std::string NoteText(const FileNote& note) {
    std::string text = note.problem;
    Count(text, note.otherComputer, "record names another computer", "records name another computer");
    Count(text, note.future, "record is dated in the future", "records are dated in the future");
    Count(text, note.tooLong, "line is too long for a record", "lines are too long for a record");
    Count(text, note.notRecords, "line is no record", "lines are no record");
    if (note.noLineEnd) text += text.empty() ? "the last line has no line end" : "; the last line has no line end";
    return text;
}

}  // namespace fleet
