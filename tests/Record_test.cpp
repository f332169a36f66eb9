#include "wrapper/report/Record.h"
#include "wrapper/base/Status.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(StatusRule, ReportAndExitStatusGiveTheWrapperStatus) {
    struct Case {
        std::string report;
        std::uint32_t exitCode;
        int status;
    };
    const std::string eosError = "Error: EOSError: System Error.  Code: 1058.\r\nThe service is disabled.\r\n";
    const Case cases[] = {
        {"Successful\r\n", 0, wrapper::kSucceeded},
        {"Error: Exception: Error opening key\r\n", 0, wrapper::kFailed},
        {eosError, 0, wrapper::kFailed},
        {"Error: EInOutError: I/O error 112\r\n", 0, wrapper::kFailed},
        {"Error: ", 0, wrapper::kFailed},
        // The tool's reporting broke down: its output is no result, whatever it says.
        {"Successful\r\n", 1, wrapper::kNoReport},
        {"Successful\r\n", 217, wrapper::kNoReport},
        {eosError, 1, wrapper::kNoReport},
        {"", 1, wrapper::kNoReport},
        {"Runtime error 217 at 0000000000401234\r\n", 217, wrapper::kNoReport},
        {"Runtime error 217 at 0000000000401234\r\n", 0, wrapper::kNoReport},
        // Nothing, or not the complete success line.
        {"", 0, wrapper::kNoReport},
        {"Successful", 0, wrapper::kNoReport},
        {"Successful\r", 0, wrapper::kNoReport},
        {"Successful\n", 0, wrapper::kNoReport},
        {"Successfully\r\n", 0, wrapper::kNoReport},
        {"successful\r\n", 0, wrapper::kNoReport},
        {" Successful\r\n", 0, wrapper::kNoReport},
        {"\xEF\xBB\xBFSuccessful\r\n", 0, wrapper::kNoReport},
        {"Error:x\r\n", 0, wrapper::kNoReport},
        {"error: x\r\n", 0, wrapper::kNoReport},
        {"\r\nSuccessful\r\n", 0, wrapper::kNoReport},
        {"Successful\r\nError: later\r\n", 0, wrapper::kSucceeded},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrapper::StatusOf(c.report, c.exitCode), c.status) << '"' << c.report << "\" exit " << c.exitCode;
    }
}

const wrapper::UtcTime kTime = {2026, 12, 20, 5, 35, 12};

TEST(LogRecord, FieldsAreTimeNameStatusReport) {
    EXPECT_EQ(wrapper::LogRecord(kTime, "PC-0042", 0, "Successful\r\n"),
              "2026-12-20T05:35:12Z PC-0042 0 Successful\r\n");
    EXPECT_EQ(wrapper::LogRecord({987, 1, 2, 3, 4, 5}, "A", 1, "Error: x\r\n"),
              "0987-01-02T03:04:05Z A 1 Error: x\r\n");
    // No minus sign, which would read as part of another field: a number below zero is written as 0.
    EXPECT_EQ(wrapper::LogRecord(kTime, "PC", -1, ""), "2026-12-20T05:35:12Z PC 0\r\n");
}

// Each number of the time in its width, a zero too; a text past the line's room is cut, the line end kept.
TEST(LogRecord, TheTimeKeepsItsWidthsAndTheLineItsEnd) {
    EXPECT_EQ(wrapper::LogRecord({100, 10, 1, 0, 0, 0}, "PC", 0, ""), "0100-10-01T00:00:00Z PC 0\r\n");
    // The longest line the fleet view reads back as a record.
    const std::string line(wrapper::LogRecord(kTime, "PC", 2, std::string(20'000, 'y')));
    EXPECT_EQ(line.size(), record::kMaxLine);
    EXPECT_EQ(line.substr(line.size() - 3), "y\r\n");
    EXPECT_TRUE(record::ParseRecordLine(std::string_view(line).substr(0, line.size() - 1)));
    // Cut between two characters, never inside one (a line with half a character is no record).
    std::string euros;
    for (int i = 0; i < 5'000; ++i) euros += "\xE2\x82\xAC";
    const std::string cut(wrapper::LogRecord(kTime, "PC", 2, euros));
    EXPECT_EQ(cut.substr(cut.size() - 5), "\xE2\x82\xAC\r\n");
    EXPECT_TRUE(record::ParseRecordLine(std::string_view(cut).substr(0, cut.size() - 1)));
}

TEST(LogRecord, ReportLinesAreJoinedByOneBlank) {
    struct Case {
        const char* name;
        std::string report;
        std::string field;  // what follows "STATUS"
    };
    const Case cases[] = {
        {"two-line report", "Error: EOSError: System Error.  Code: 1058.\r\nThe service is disabled.\r\n",
         " Error: EOSError: System Error.  Code: 1058. The service is disabled."},
        {"trailing empty lines dropped", "Error: a\r\n\r\n\r\n", " Error: a"},
        {"inner empty line kept as a blank", "a\r\n\r\nb\r\n", " a  b"},
        {"last line without its end", "Error: a\r\nb", " Error: a b"},
        {"empty report: no field", "", ""},
        {"only empty lines: no field", "\r\n\r\n", ""},
        {"UTF-8 unchanged", "Error: \xD0\x97\xD0\xB0 \xE2\x82\xAC \xF0\x9F\x98\x80\r\n",
         " Error: \xD0\x97\xD0\xB0 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"shell bytes unchanged", "Error: %PATH% !e! ^& | < > \"q\"\r\n", " Error: %PATH% !e! ^& | < > \"q\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrapper::LogRecord(kTime, "PC", 1, c.report), "2026-12-20T05:35:12Z PC 1" + c.field + "\r\n")
            << c.name;
    }
}

// A report must never forge a second record or split its own.
TEST(LogRecord, ControlBytesInTheReportBecomeBlanks) {
    const std::string forged = "Error: x\n2026-12-20T05:35:12Z OTHER 0 Successful\r\n";
    EXPECT_EQ(wrapper::LogRecord(kTime, "PC", 1, forged),
              "2026-12-20T05:35:12Z PC 1 Error: x 2026-12-20T05:35:12Z OTHER 0 Successful\r\n");
    EXPECT_EQ(wrapper::LogRecord(kTime, "PC", 2, "a\rb\tc\x1B[2Jd\x7F\0e"s),
              "2026-12-20T05:35:12Z PC 2 a b c [2Jd  e\r\n");
    for (int byte = 0; byte < 256; ++byte) {
        const std::string record(
            wrapper::LogRecord(kTime, "PC", 2, "x" + std::string(1, static_cast<char>(byte)) + "y"));
        const std::string body = record.substr(0, record.size() - 2);
        for (const char c : body) {
            const auto u = static_cast<unsigned char>(c);
            EXPECT_FALSE(u < 0x20 || u == 0x7F) << "byte " << byte << " reached the record";
        }
        EXPECT_EQ(record.substr(record.size() - 2), "\r\n");
    }
}

// What the tool wrote, cut so that a record stays short.
std::string Cut(const std::string& output) {
    return wrapper::RecordText({{output, true}});
}

TEST(RecordText, ToolOutputIsCappedSoARecordStaysShort) {
    const std::string longLine(10000, 'x');
    EXPECT_EQ(Cut(longLine + "\r\n"), std::string(wrapper::kMaxRecordReport, 'x'));
    EXPECT_EQ(Cut(std::string(wrapper::kMaxRecordReport, 'y')), std::string(wrapper::kMaxRecordReport, 'y'));
    // Cut inside a run of line ends: no control byte left behind.
    const std::string lines = std::string(wrapper::kMaxRecordReport - 1, 'z') + "\r\n\r\nq";
    EXPECT_EQ(Cut(lines), std::string(wrapper::kMaxRecordReport - 1, 'z') + " ");
}

// The cut falls before the character it would split, whatever the character's width and where it begins.
TEST(RecordText, ACutNeverSplitsACharacter) {
    for (const std::string& character : {"\xD0\x96"s, "\xE4\xB8\xAD"s, "\xF0\x9F\x98\x80"s}) {
        for (std::size_t lead = 0; lead < 4; ++lead) {
            std::string report(lead, 'a');
            while (report.size() < 3 * wrapper::kMaxRecordReport) report += character;
            const std::string field = Cut(report);
            EXPECT_EQ(field, report.substr(0, field.size())) << character.size() << " " << lead;
            EXPECT_EQ((field.size() - lead) % character.size(), 0u) << character.size() << " " << lead;
            EXPECT_LE(field.size(), wrapper::kMaxRecordReport);
            EXPECT_GT(field.size() + character.size(), wrapper::kMaxRecordReport);
        }
    }
}

// The wrapper's own lines are kept whole, wherever they stand; the tool's output gets what room is left,
// its blank included, and output with no room left goes with its blank.
TEST(RecordText, OnlyTheToolsOutputIsCut) {
    const std::string first = "Not repaired: a";
    const std::string last = "Not repaired: b";
    const std::string output(5000, 'x');
    const std::string text = wrapper::RecordText({{first, false}, {output + "\r\n", true}, {last, false}});
    EXPECT_EQ(text,
              first + " " + std::string(wrapper::kMaxRecordReport - first.size() - last.size() - 2, 'x') + " " + last);
    EXPECT_EQ(text.size(), wrapper::kMaxRecordReport);
    // Two runs: the first takes the room, the second gets none.
    EXPECT_EQ(wrapper::RecordText({{first, false}, {output, true}, {"y", true}, {last, false}}), text);
    // Whole parts longer than the record: all of them, and no output.
    const std::string reason(3000, 'r');
    EXPECT_EQ(wrapper::RecordText({{reason, false}, {output, true}, {last, false}}), reason + " " + last);
    // Empty parts leave no blank.
    EXPECT_EQ(wrapper::RecordText({{first, false}, {"", true}, {"\r\n", true}, {last, false}}), first + " " + last);
}

// U+0080..U+009F (a 1252 machine's 0x81, say) are control characters too; U+0085 is a line end to some.
TEST(LogRecord, C1ControlsBecomeBlanks) {
    EXPECT_EQ(wrapper::LogRecord(kTime, "PC", 1,
                                 "Error: a\xC2\x85"
                                 "b\xC2\x80"
                                 "c\xC2\x9F\r\n"),
              "2026-12-20T05:35:12Z PC 1 Error: a b c \r\n");
    // The first characters after them stay: a no-break space, a Latin letter.
    EXPECT_EQ(wrapper::LogRecord(kTime, "PC", 1, "Error: \xC2\xA0\xC3\x80\r\n"),
              "2026-12-20T05:35:12Z PC 1 Error: \xC2\xA0\xC3\x80\r\n");
}

// A C1 control anywhere in the text, first and last included, is one blank; a C2 that ends the text is no
// control (its second byte is missing) and stays.
TEST(LogRecord, C1ControlsBecomeBlanksWhereverTheyStand) {
    struct Case {
        std::string report;
        std::string field;
    };
    const Case cases[] = {
        {"\xC2\x85x", " x"}, {"x\xC2\x9F", "x "}, {"\xC2\x80", " "}, {"\xC2\x85\xC2\x85", "  "}, {"x\xC2", "x\xC2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrapper::LogRecord(kTime, "PC", 1, c.report), "2026-12-20T05:35:12Z PC 1 " + c.field + "\r\n")
            << c.field;
        EXPECT_EQ(wrapper::RecordText({{c.report, true}}), c.field);
    }
}

// The line and paragraph separators are line ends to some readers: in the text each is one blank, wherever
// it stands, as each is one '_' in the computer's name. Their neighbours, and one cut short, stay.
TEST(LogRecord, LineAndParagraphSeparatorsBecomeBlanks) {
    struct Case {
        std::string report;
        std::string field;
    };
    const Case cases[] = {
        {"Error: a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c",
         "Error: a b c"},
        {"\xE2\x80\xA8x", " x"},
        {"x\xE2\x80\xA9", "x "},
        {"\xE2\x80\xA8\xE2\x80\xA9", "  "},
        {"a\xE2\x80\xA7"
         "b\xE2\x80\xAA"
         "c",
         "a\xE2\x80\xA7"
         "b\xE2\x80\xAA"
         "c"},
        {"a\xE2\x80", "a\xE2\x80"},
        {"a\xE2", "a\xE2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrapper::LogRecord(kTime, "PC", 1, c.report), "2026-12-20T05:35:12Z PC 1 " + c.field + "\r\n")
            << c.field;
        EXPECT_EQ(wrapper::RecordText({{"Not repaired: a", false}, {c.report, true}}), "Not repaired: a " + c.field);
    }
    // A blank takes one byte of the record's room, not three.
    const std::string separators = [] {
        std::string text;
        for (std::size_t i = 0; i < wrapper::kMaxRecordReport; ++i) text += "\xE2\x80\xA8";
        return text;
    }();
    EXPECT_EQ(wrapper::RecordText({{"x" + separators, true}}), "x" + std::string(wrapper::kMaxRecordReport - 1, ' '));
}

// With one to three bytes of room left, the cut keeps only the characters that fit whole: none of a wider
// one, and never a lone byte of it; text that begins inside a character keeps nothing of it either.
TEST(RecordText, ACutWithOneToThreeBytesOfRoomKeepsWholeCharacters) {
    for (std::size_t room = 1; room <= 3; ++room) {
        const std::string whole(wrapper::kMaxRecordReport - room - 1, 'w');
        for (const std::string& character : {"\xC3\xA9"s, "\xE4\xB8\xAD"s, "\xF0\x9F\x98\x80"s, "a"s}) {
            std::string output;
            while (output.size() < 8) output += character;
            std::string kept;
            while (kept.size() + character.size() <= room) kept += character;
            const std::string text = wrapper::RecordText({{whole, false}, {output, true}});
            EXPECT_EQ(text, kept.empty() ? whole : whole + " " + kept) << room << " " << character.size();
            EXPECT_LE(text.size(), wrapper::kMaxRecordReport);
        }
        // Continuation bytes only: nothing of them is a character.
        EXPECT_EQ(wrapper::RecordText({{whole, false}, {"\x80\x80\x80\x80\x80", true}}), whole) << room;
    }
}

TEST(LogRecord, ComputerNameIsOneField) {
    EXPECT_EQ(wrapper::LogRecord(kTime, "", 0, "Successful\r\n"), "2026-12-20T05:35:12Z - 0 Successful\r\n");
    EXPECT_EQ(wrapper::LogRecord(kTime, "A B\r\nC", 0, "Successful\r\n"),
              "2026-12-20T05:35:12Z A_B__C 0 Successful\r\n");
    // Nor can it name another folder or file when it names the log file of a folder.
    EXPECT_EQ(wrapper::LogRecord(kTime, "..\\a/b:c*d?e\"f<g>h|i", 0, "Successful\r\n"),
              "2026-12-20T05:35:12Z .._a_b_c_d_e_f_g_h_i 0 Successful\r\n");
    EXPECT_EQ(wrapper::LogRecord(kTime, "R\xC3\x89SEAU", 0, "Successful\r\n"),
              "2026-12-20T05:35:12Z R\xC3\x89SEAU 0 Successful\r\n");
}

// Cleaned like the report: a C1 control, or a line or paragraph separator, is a line end to some readers.
// Each becomes one '_', in the record's UTF-8 and in the file name's UTF-16 alike.
TEST(LogRecord, ComputerNameLosesC1ControlsAndSeparators) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
        std::string field;
        std::u16string fileName;
    };
    const Case cases[] = {
        {"A\xC2\x85"
         "B",
         u"A\u0085B", "A_B", u"A_B"},
        {"A\xC2\x80\xC2\x9F"
         "B",
         u"A\u0080\u009FB", "A__B", u"A__B"},
        {"A\xE2\x80\xA8"
         "B\xE2\x80\xA9"
         "C",
         u"A\u2028B\u2029C", "A_B_C", u"A_B_C"},
        {"\xE2\x80\xA8", u"\u2028", "_", u"_"},
        // First, last, alone.
        {"\xC2\x85"
         "PC",
         u"\u0085PC", "_PC", u"_PC"},
        {"PC\xC2\x9F", u"PC\u009F", "PC_", u"PC_"},
        {"\xC2\x80", u"\u0080", "_", u"_"},
        {"\xE2\x80\xA9"
         "PC",
         u"\u2029PC", "_PC", u"_PC"},
        // Their neighbours stay: a no-break space, an en dash, a dagger.
        {"A\xC2\xA0\xE2\x80\x93\xE2\x80\xA0"
         "B",
         u"A\u00A0\u2013\u2020B",
         "A\xC2\xA0\xE2\x80\x93\xE2\x80\xA0"
         "B",
         u"A\u00A0\u2013\u2020B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrapper::LogRecord(kTime, c.utf8, 0, "Successful\r\n"),
                  "2026-12-20T05:35:12Z " + c.field + " 0 Successful\r\n")
            << c.field;
        EXPECT_EQ(wrapper::RecordName(c.utf16), c.fileName) << c.field;
    }
    // A separator or a C1 control cut short is none.
    EXPECT_EQ(wrapper::LogRecord(kTime, std::string("A\xE2\x80"), 0, ""), "2026-12-20T05:35:12Z A\xE2\x80 0\r\n");
    EXPECT_EQ(wrapper::LogRecord(kTime, std::string("A\xC2"), 0, ""), "2026-12-20T05:35:12Z A\xC2 0\r\n");
    // Also when the bytes that would complete it follow the name's view: they are not the name's.
    constexpr std::string_view kSeparator = "A\xE2\x80\xA8";
    constexpr std::string_view kC1 = "A\xC2\x85";
    EXPECT_EQ(wrapper::LogRecord(kTime, kSeparator.substr(0, 3), 0, ""), "2026-12-20T05:35:12Z A\xE2\x80 0\r\n");
    EXPECT_EQ(wrapper::LogRecord(kTime, kC1.substr(0, 2), 0, ""), "2026-12-20T05:35:12Z A\xC2 0\r\n");
}

}  // namespace
