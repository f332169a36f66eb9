// Whole runs of ics-repair-fleet against the fake seam: the exit status and its line, the console and the
// pipe, the list of computers, the CSV and the page.
#include "fleet/Run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "FakeFleetApi.h"
#include "common/LogFileName.h"
#include "fleet/ConsoleReport.h"
#include "fleet/Csv.h"
#include "fleet/Html.h"
#include "fleet/Output.h"
#include "fleet/Text.h"
#include "wrapper/report/Record.h"

namespace {

using fake::Fleet;

constexpr wrapper::UtcTime kJan2{2027, 1, 2, 8, 0, 0};
const std::u16string kFolder = u"\\\\server\\logs";

class FleetRun : public testing::Test {
protected:
    void SetUp() override { fake::ResetFleet(); }
    void TearDown() override { EXPECT_EQ(Fleet().openHandles, 0); }

    static void Put(std::u16string_view computer, const std::string& bytes) {
        const std::u16string name = record::LogFileOf(wrapper::RecordName(computer));
        Fleet().names.push_back(name);
        Fleet().files[kFolder + u"\\" + name].bytes = bytes;
    }
    static void PutRecord(std::u16string_view computer, int status, std::string_view text,
                          const wrapper::UtcTime& time = kJan2) {
        Put(computer, std::string(wrapper::LogRecord(time, fleet::Utf8(computer), status, text)));
    }
    static int Run(std::vector<std::u16string> arguments) { return fleet::RunFleetView(arguments); }
};

TEST_F(FleetRun, ExitStatusAndItsLine) {
    PutRecord(u"PC-1", 0, "Successful");
    PutRecord(u"PC-2", 0, "Successful");
    EXPECT_EQ(Run({kFolder}), 0);
    EXPECT_EQ(Fleet().stdErr, "ics-repair-fleet: every computer is repaired (2)\r\n");

    PutRecord(u"PC-3", 1, "Not repaired: x");
    PutRecord(u"PC-4", 2, "no report: y");
    PutRecord(u"PC-5", 0, "Successful", {2026, 12, 1, 0, 0, 0});
    Fleet().files[u"C:\\ad.txt"].bytes = "PC-1\r\nPC-9\r\n";
    Fleet().stdErr.clear();
    EXPECT_EQ(Run({kFolder, u"/computers", u"C:\\ad.txt"}), 1);
    EXPECT_EQ(
        Fleet().stdErr,
        "ics-repair-fleet: not every computer is repaired: 1 not repaired, 1 no answer, 1 silent, 1 never seen\r\n");
}

TEST_F(FleetRun, AnEmptyFolderIsNoFleetRepaired) {
    EXPECT_EQ(Run({kFolder}), 1);
    EXPECT_EQ(
        Fleet().stdErr,
        "ics-repair-fleet: not every computer is repaired: 0 not repaired, 0 no answer, 0 silent, 0 never seen\r\n");
}

// A folder whose name is as long as an option (/csv, /html, /silent, /computers) is a folder.
TEST_F(FleetRun, AFolderNamedLikeNoOption) {
    for (const std::u16string folder : {u"logs", u"D:\\logs", u"a.txt", u"computers\\"}) {
        fake::ResetFleet();
        EXPECT_EQ(Run({folder}), 1);
        EXPECT_EQ(Fleet().patterns.size(), 1u);
    }
}

TEST_F(FleetRun, OneComputerRepairedIsTheFleetRepaired) {
    PutRecord(u"PC-1", 0, "Successful");
    EXPECT_EQ(Run({kFolder}), 0);
    EXPECT_EQ(Fleet().stdErr, "ics-repair-fleet: every computer is repaired (1)\r\n");
}

// The report's time is the clock's, to the second.
TEST_F(FleetRun, TheReportsTimeIsTheClocks) {
    Fleet().now = win::SYSTEMTIME{2027, 1, 0, 3, 12, 34, 56, 789};
    EXPECT_EQ(Run({kFolder}), 1);
    EXPECT_NE(Fleet().stdOut.find("\r\nat 2027-01-03T12:34:56Z (UTC); "), std::string::npos) << Fleet().stdOut;
}

TEST_F(FleetRun, NoAnswerWithoutAStandardOutput) {
    PutRecord(u"PC-1", 0, "Successful");
    Fleet().noStdOut = true;
    EXPECT_EQ(Run({kFolder}), 2);
    EXPECT_EQ(Fleet().stdErr, "ics-repair-fleet: cannot write its standard output\r\n");
}

// A file write that takes a part is continued; one that takes nothing is a failure, not a loop.
TEST_F(FleetRun, WritesAFileThatTakesLittleAtATime) {
    PutRecord(u"PC-1", 0, "Successful");
    Fleet().writeTakes = 1;
    EXPECT_EQ(Run({kFolder, u"/csv", u"out.csv"}), 0);
    EXPECT_EQ(
        Fleet().written[u"out.csv"],
        "\xEF\xBB\xBF" + std::string(fleet::kCsvHeader) +
            "\r\nPC-1,repaired,2027-01-02T08:00:00Z,0,Successful,2027-01-02T08:00:00Z,1,2027-01-02T08:00:00Z,\r\n");
    Fleet().writeTakes = 0;
    Fleet().stdErr.clear();
    EXPECT_EQ(Run({kFolder, u"/csv", u"out.csv"}), 2);
    EXPECT_EQ(Fleet().stdErr.rfind("ics-repair-fleet: cannot write out.csv (WriteFile: error ", 0), 0u)
        << Fleet().stdErr;
}

// Standard output that takes a part of each write gets the whole report; one that takes nothing is no
// answer, not a loop. On a console and on a pipe alike.
TEST_F(FleetRun, WritesAStandardOutputThatTakesLittleAtATime) {
    PutRecord(u"PC-1", 0, "Successful");
    EXPECT_EQ(Run({kFolder}), 0);
    const std::string report = Fleet().stdOut;
    for (const bool console : {false, true}) {
        fake::ResetFleet();
        PutRecord(u"PC-1", 0, "Successful");
        Fleet().consoleOut = console;
        Fleet().stdOutTakes = 1;
        Fleet().consoleTakes = 1;
        EXPECT_EQ(Run({kFolder}), 0);
        EXPECT_EQ(console ? fleet::Utf8(Fleet().console) : Fleet().stdOut, report);
        Fleet().stdOutTakes = 0;
        Fleet().consoleTakes = 0;
        Fleet().stdErr.clear();
        EXPECT_EQ(Run({kFolder}), 2);
        EXPECT_EQ(Fleet().stdErr, "ics-repair-fleet: cannot write its standard output\r\n");
    }
}

// A console takes the text in pieces of 8192 units, none ending in half a surrogate pair: a pair across a
// piece's end goes whole into the next, one just before or just after the end stays where it is; the pairs
// of the lowest and the highest high and low surrogates, and characters past the surrogates around them.
TEST_F(FleetRun, TheConsoleGetsWholeCharactersInPieces) {
    struct Case {
        std::size_t before;  // units before the pair
        std::size_t first;   // the first piece's units
    };
    for (const Case c : {Case{8191, 8191}, Case{8190, 8192}, Case{8192, 8192}}) {
        for (const std::u16string pair : {u"\U00010000", u"\U0010FFFF", u"\U0001F600"}) {
            fake::ResetFleet();
            Fleet().consoleOut = true;
            const std::u16string text = std::u16string(c.before, u'a') + pair + std::u16string(9000, u'\uFFFD') + pair;
            ASSERT_TRUE(fleet::WriteStandard(win::STD_OUTPUT_HANDLE, fleet::Utf8(text)));
            EXPECT_EQ(Fleet().console, text);
            ASSERT_EQ(Fleet().consoleWrites.size(), 3u);
            EXPECT_EQ(Fleet().consoleWrites[0].size(), c.first) << c.before;
            EXPECT_EQ(Fleet().consoleWrites[1].size(), 8192u) << c.before;
        }
    }
}

TEST_F(FleetRun, NoAnswerWhenTheFolderTheListOrAnOutputFails) {
    const std::string usage =
        "ics-repair-fleet: usage: ics-repair-fleet.exe FOLDER [/computers FILE] [/silent DAYS] [/csv FILE] [/html "
        "FILE]\r\n";
    const std::vector<std::vector<std::u16string>> usageErrors = {
        {},
        {u"/silent", u"7"},
        {kFolder, u"other"},
        {kFolder, u"/csv"},
        {kFolder, u"/csv", u""},
        {kFolder, u"/csv", u"a.csv", u"/CSV", u"b.csv"},
        {kFolder, u"/silent", u"0"},
        {kFolder, u"/silent", u"3651"},
        {kFolder, u"/silent", u"-1"},
        {kFolder, u"/silent", u"7d"},
        {kFolder, u"/silent", u"7", u"/silent", u"8"},
        {kFolder, u"/check"},
        {u"/check"},
        {kFolder, u"/silent", u"00007"},
        {kFolder, u"-csv", u"a.csv"},
        {u""},
    };
    for (const auto& arguments : usageErrors) {
        Fleet().stdErr.clear();
        EXPECT_EQ(Run(arguments), 2);
        EXPECT_EQ(Fleet().stdErr, usage);
        EXPECT_EQ(Fleet().stdOut, "");
    }
    Fleet().stdErr.clear();
    EXPECT_EQ(Run({kFolder, u"/Silent", u"30", u"/HTML", u"p.html"}), 1);
    EXPECT_EQ(Fleet().written.count(u"p.html"), 1u);

    Fleet().stdErr.clear();
    EXPECT_EQ(Run({kFolder, u"/computers", u"C:\\missing.txt"}), 2);
    EXPECT_EQ(Fleet().stdErr,
              "ics-repair-fleet: cannot read the list of computers C:\\missing.txt (CreateFileW: error 2)\r\n");

    Fleet().stdErr.clear();
    Fleet().writeErrors[u"C:\\out.csv"] = win::ERROR_ACCESS_DENIED;
    EXPECT_EQ(Run({kFolder, u"/csv", u"C:\\out.csv"}), 2);
    EXPECT_EQ(Fleet().stdErr, "ics-repair-fleet: cannot write C:\\out.csv (CreateFileW: error 5)\r\n");

    Fleet().stdErr.clear();
    Fleet().listError = win::ERROR_BAD_NETPATH;
    EXPECT_EQ(Run({kFolder}), 2);
    EXPECT_EQ(Fleet().stdErr,
              "ics-repair-fleet: cannot read the folder \\\\server\\logs (FindFirstFileExW: error 53)\r\n");
}

// /silent takes 1 to 3650 days, in any case of its name; a record older than that many days is silent.
TEST_F(FleetRun, TheDaysOfSilence) {
    PutRecord(u"PC-1", 0, "Successful");  // a day and four hours old
    const std::pair<std::u16string, int> cases[] = {{u"1", 1}, {u"2", 0}, {u"9", 0}, {u"3650", 0}};
    for (const auto& [days, status] : cases) {
        Fleet().stdOut.clear();
        Fleet().stdErr.clear();
        EXPECT_EQ(Run({u"/SILENT", days, kFolder}), status) << Fleet().stdErr;
        EXPECT_NE(Fleet().stdOut.find("; silent: no record in " + fleet::Utf8(days) + " days\r\n"), std::string::npos)
            << Fleet().stdOut;
    }
}

// A list larger than 64 MB is no answer, said with the list's name.
TEST_F(FleetRun, AListLargerThan64MegabytesIsNoAnswer) {
    fake::FleetFile& list = Fleet().files[u"C:\\ad.txt"];
    list.size = 64ULL * 1024 * 1024 + 1;
    list.fill = [](std::uint64_t, char* out, std::size_t count) { std::memset(out, 'x', count); };
    EXPECT_EQ(Run({kFolder, u"/computers", u"C:\\ad.txt"}), 2);
    EXPECT_EQ(Fleet().stdErr,
              "ics-repair-fleet: cannot read the list of computers C:\\ad.txt: it is larger than 64 MB\r\n");
}

// The list as Windows PowerShell writes it (UTF-16 with its mark) and as PowerShell 7 does (UTF-8).
TEST_F(FleetRun, TheListNamesTheComputersNeverSeen) {
    EXPECT_EQ(fleet::ListedNames(std::string("\xFF\xFEP\0C\0-\0001\0\r\0\n\0\x1F\x04\x1A\x04\r\0\n\0\r\0\n\0", 26)),
              (std::vector<std::u16string>{u"PC-1", u"\u041F\u041A"}));
    EXPECT_EQ(fleet::ListedNames("\xEF\xBB\xBF  PC-1 \r\n\r\n\tPC-2\nPC-3"),
              (std::vector<std::u16string>{u"PC-1", u"PC-2", u"PC-3"}));
    // Only the byte order mark; a last byte without its pair; an empty first line (before a name long enough
    // that the text is on the heap, where a read before it is seen).
    EXPECT_EQ(fleet::ListedNames("\xFF\xFE"), std::vector<std::u16string>{});
    EXPECT_EQ(fleet::ListedNames(std::string("\xFF\xFE"
                                             "A\0B",
                                             5)),
              std::vector<std::u16string>{u"A"});
    EXPECT_EQ(fleet::ListedNames("\nPC-0001-OF-THE-LIST"), std::vector<std::u16string>{u"PC-0001-OF-THE-LIST"});
    PutRecord(u"PC-1", 0, "Successful");
    Fleet().files[u"ad.txt"].bytes = "pc-1\r\nPC-9\r\nPC-9\r\n\xD0\xBF\xD0\xBA-1\r\n";
    PutRecord(u"\u041F\u041A-1", 0, "Successful");
    EXPECT_EQ(Run({kFolder, u"/computers", u"ad.txt", u"/csv", u"out.csv"}), 1);
    const std::string csv = Fleet().written[u"out.csv"];
    EXPECT_NE(csv.find("\r\nPC-1,repaired,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\r\nPC-9,never seen,,,,,0,,\r\n"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("pc-1"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("\xD0\xBF\xD0\xBA-1"), std::string::npos) << csv;
}

// The whole report on a pipe: the counts, the groups by reason (the largest first, those of one size by
// their text), the silent with their last time, the never seen, the notes.
TEST_F(FleetRun, TheReportOnAPipe) {
    PutRecord(u"PC-1", 0, "Successful");
    PutRecord(u"PC-2", 1, "Not repaired: a");
    PutRecord(u"PC-3", 1, "Not repaired: a");
    PutRecord(u"PC-4", 1, "Error: b");
    PutRecord(u"PC-10", 1, "Error: a");
    PutRecord(u"PC-5", 2, "");
    PutRecord(u"PC-6", 0, "Successful", {2026, 12, 1, 0, 0, 0});
    Put(u"PC-7", "");
    Put(u"PC-9", std::string(wrapper::LogRecord(kJan2, "PC-9", 0, "Successful")) +
                     std::string(wrapper::LogRecord(kJan2, "PC-1", 1, "x")));
    Fleet().files[u"ad.txt"].bytes = "PC-8\r\n";
    EXPECT_EQ(Run({kFolder, u"/computers", u"ad.txt"}), 1);
    EXPECT_EQ(Fleet().stdOut,
              "ics-repair-fleet: 10 computers, \\\\server\\logs\r\n"
              "at 2027-01-03T12:00:00Z (UTC); silent: no record in 7 days\r\n"
              "\r\n"
              "  repaired      2\r\n"
              "  not repaired  4\r\n"
              "  no answer     1\r\n"
              "  silent        2\r\n"
              "  never seen    1\r\n"
              "\r\n"
              "Not repaired (4), by reason:\r\n"
              "  2   Not repaired: a\r\n"
              "      PC-2  PC-3\r\n"
              "  1   Error: a\r\n"
              "      PC-10\r\n"
              "  1   Error: b\r\n"
              "      PC-4\r\n"
              "\r\n"
              "No answer (1), by reason:\r\n"
              "  1   (no text)\r\n"
              "      PC-5\r\n"
              "\r\n"
              "Silent (2), the last record's time:\r\n"
              "      PC-6 (2026-12-01T00:00:00Z)  PC-7 (no record)\r\n"
              "\r\n"
              "Never seen (1), on the list and without a file:\r\n"
              "      PC-8\r\n"
              "\r\n"
              "Files with a note (1):\r\n"
              "  PC-9.log: 1 record names another computer\r\n");
}

// Thirty computers failing for one reason, with long names: on a console the list is cut after a few lines,
// with how many more, and no line passes 100 columns; on a pipe every name is there.
TEST_F(FleetRun, TheConsoleCutsLongListsAndThePipeHoldsAll) {
    const std::string longReason = "Not repaired: " + std::string(150, 'r');
    for (int i = 0; i < 30; ++i) PutRecord(u"PC-LONG-NAME-" + fleet::Utf16(std::to_string(100 + i)), 1, longReason);
    PutRecord(u"PC-\u00C9T\u00C9", 2, "no report: \xE2\x80\x94 \xF0\x9F\x98\x80");
    EXPECT_EQ(Run({kFolder}), 1);
    const std::string pipe = Fleet().stdOut;
    for (int i = 0; i < 30; ++i) EXPECT_NE(pipe.find("PC-LONG-NAME-" + std::to_string(100 + i)), std::string::npos);
    EXPECT_NE(pipe.find(longReason), std::string::npos);
    EXPECT_EQ(pipe.find(" more"), std::string::npos);

    fake::ResetFleet();
    for (int i = 0; i < 30; ++i) PutRecord(u"PC-LONG-NAME-" + fleet::Utf16(std::to_string(100 + i)), 1, longReason);
    PutRecord(u"PC-\u00C9T\u00C9", 2, "no report: \xE2\x80\x94 \xF0\x9F\x98\x80");
    Fleet().consoleOut = true;
    EXPECT_EQ(Run({kFolder}), 1);
    EXPECT_EQ(Fleet().stdOut, "");
    const std::string console = fleet::Utf8(Fleet().console);
    EXPECT_NE(console.find("      and 10 more\r\n"), std::string::npos) << console;
    EXPECT_NE(console.find("PC-\xC3\x89T\xC3\x89"), std::string::npos);
    EXPECT_NE(console.find("\xF0\x9F\x98\x80"), std::string::npos);
    EXPECT_NE(console.find("  not repaired  30\r\n"), std::string::npos);
    std::size_t at = 0;
    while (at < console.size()) {
        const std::size_t end = console.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(fleet::Columns(console.substr(at, end - at)), fleet::kConsoleColumns) << console.substr(at, end - at);
        at = end + 2;
    }
}

// On a console a line of 100 columns is whole, one of 101 is cut to 97 and "..."; a line of names takes
// another name while it stays within 100 columns, not when it would be 101; at most ten notes, then how
// many more.
TEST_F(FleetRun, TheConsoleCutsAtItsEdges) {
    std::string e95;
    for (int i = 0; i < 95; ++i) e95 += "\xC3\xA9";
    const std::string name46(45, 'P');
    PutRecord(fleet::Utf16(name46 + "1"), 1, std::string(94, 'a'));
    PutRecord(fleet::Utf16(name46 + "2"), 1, std::string(94, 'a'));
    PutRecord(u"Y", 1, e95);
    PutRecord(fleet::Utf16(std::string(46, 'Q')), 2, "r");
    PutRecord(fleet::Utf16(std::string(47, 'Q')), 2, "r");
    for (int i = 10; i < 22; ++i) Put(u"N-" + fleet::Utf16(std::to_string(i)), "x");
    Fleet().consoleOut = true;
    EXPECT_EQ(Run({kFolder}), 1);
    const std::string console = fleet::Utf8(Fleet().console);
    for (const std::string& line : {
             "\r\n  2   " + std::string(94, 'a') + "\r\n",
             "\r\n      " + name46 + "1  " + name46 + "2\r\n",
             "\r\n  1   " + e95.substr(0, 2 * 91) + "...\r\n",
             "\r\n      " + std::string(46, 'Q') + "\r\n      " + std::string(47, 'Q') + "\r\n",
             std::string("\r\n  N-19.log: the last line has no line end\r\n  and 2 more\r\n"),
         }) {
        EXPECT_NE(console.find(line), std::string::npos) << line << "\n" << console;
    }
    EXPECT_EQ(console.find("N-20.log"), std::string::npos) << console;
    EXPECT_EQ(console.find("N-21.log"), std::string::npos) << console;

    // On a pipe every note is there.
    Fleet().consoleOut = false;
    EXPECT_EQ(Run({kFolder}), 1);
    for (int i = 10; i < 22; ++i) {
        EXPECT_NE(Fleet().stdOut.find("\r\n  N-" + std::to_string(i) + ".log: the last line has no line end\r\n"),
                  std::string::npos)
            << i;
    }
}

TEST_F(FleetRun, TheCsvHoldsEveryComputerAndNoFormula) {
    Put(u"PC-2",
        std::string(wrapper::LogRecord({2026, 12, 20, 5, 35, 12}, "PC-2", 0, "Successful")) +
            std::string(wrapper::LogRecord({2026, 12, 21, 5, 35, 12}, "PC-2", 1, "=HYPERLINK(\"http://x\",\"a, b\")")) +
            std::string(wrapper::LogRecord({2026, 12, 22, 5, 35, 12}, "PC-3", 0, "Successful")));
    PutRecord(u"-", 2, "@SUM(1+1)");
    PutRecord(u"+1", 0, "-2");
    Put(u"PC-4", "");
    Fleet().names.push_back(u"PC-5.log");
    Fleet().files[kFolder + u"\\PC-5.log"].openError = win::ERROR_ACCESS_DENIED;
    EXPECT_EQ(Run({kFolder, u"/csv", u"C:\\out.csv", u"/silent", u"30"}), 1);
    EXPECT_EQ(Fleet().written[u"C:\\out.csv"],
              "\xEF\xBB\xBF"
              "Computer,Verdict,LastRun,Status,Report,LastRepaired,Runs,FirstRun,Note\r\n"
              "'+1,repaired,2027-01-02T08:00:00Z,0,'-2,2027-01-02T08:00:00Z,1,2027-01-02T08:00:00Z,\r\n"
              "'-,no answer,2027-01-02T08:00:00Z,2,'@SUM(1+1),,1,2027-01-02T08:00:00Z,\r\n"
              "PC-2,not repaired,2026-12-21T05:35:12Z,1,\"'=HYPERLINK(\"\"http://x\"\",\"\"a, b\"\")\","
              "2026-12-20T05:35:12Z,2,2026-12-20T05:35:12Z,1 record names another computer\r\n"
              "PC-4,silent,,,,,0,,\r\n"
              "PC-5,silent,,,,,0,,cannot be opened (CreateFileW: error 5)\r\n");
    EXPECT_EQ(fleet::CsvCell("\tx"), "'\tx");
    EXPECT_EQ(fleet::CsvCell("\rx"), "\"'\rx\"");
    EXPECT_EQ(fleet::CsvCell("a\nb"), "\"a\nb\"");
    EXPECT_EQ(fleet::CsvCell("x=1"), "x=1");
}

// Every text from a record reaches the page escaped, and the page loads nothing and runs nothing.
TEST_F(FleetRun, ThePageEscapesEveryRecordText) {
    PutRecord(u"PC-1", 1, "<script>alert(1)</script>");
    PutRecord(u"PC-2", 2, "<img src=x onerror=alert(2)> & \"quoted\" 'single'");
    PutRecord(u"PC-3", 0, "Successful");
    Put(u"PC-4", std::string(wrapper::LogRecord(kJan2, "PC-4", 0, "Successful")) +
                     std::string(wrapper::LogRecord(kJan2, "<b>", 0, "</td></tr></table><script>x</script>")));
    EXPECT_EQ(Run({kFolder, u"/html", u"C:\\page.html"}), 1);
    const std::string page = Fleet().written[u"C:\\page.html"];
    // Every tag is one the page's own: none that runs or loads anything, none with a source or a link.
    const std::set<std::string> ownTags = {"!DOCTYPE", "html", "head",  "meta",  "style", "title", "body", "h1",
                                           "h2",       "p",    "svg",   "rect",  "text",  "line",  "ul",   "li",
                                           "span",     "b",    "table", "thead", "tbody", "tr",    "th",   "td"};
    for (std::size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
        const std::size_t end = page.find('>', at);
        ASSERT_NE(end, std::string::npos);
        const std::string tag = page.substr(at + 1, end - at - 1);
        const std::string name =
            tag.substr(tag[0] == '/' ? 1 : 0, tag.find_first_of(" />", 1) - (tag[0] == '/' ? 1 : 0));
        EXPECT_EQ(ownTags.count(name), 1u) << tag;
        EXPECT_EQ(tag.find(" src="), std::string::npos) << tag;
        EXPECT_EQ(tag.find(" href="), std::string::npos) << tag;
        EXPECT_EQ(tag.find(" on"), std::string::npos) << tag;
    }
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("&lt;img src=x onerror=alert(2)&gt; &amp; &quot;quoted&quot; &#39;single&#39;"),
              std::string::npos);
    EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'"),
              std::string::npos);
    for (const std::string name : {"PC-1", "PC-2"}) EXPECT_NE(page.find("<td>" + name + "</td>"), std::string::npos);
    EXPECT_EQ(page.find("<td>PC-3</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>PC-4.log</td><td class=\"report\">1 record names another computer</td>"),
              std::string::npos);
    EXPECT_EQ(fleet::HtmlEscaped("<>&\"'a"), "&lt;&gt;&amp;&quot;&#39;a");
}

// The page's charts as numbers: the verdicts' bar in proportion, its last segment to the bar's end whatever
// the rounding; the runs per day stacked by status, scaled to the busiest day, a day's one run still seen.
TEST(FleetPage, DrawsTheVerdictsAndTheRunsPerDay) {
    const record::Seconds now = record::DaysFromCivil(2027, 1, 3) * fleet::kDay + 12 * 3600;
    std::vector<fleet::Computer> computers(3);
    const int statuses[] = {0, 1, 0};
    for (std::size_t i = 0; i < computers.size(); ++i) {
        computers[i].name = u"PC-" + fleet::Utf16(std::to_string(i + 1));
        computers[i].file = computers[i].name + u".log";
        computers[i].hasRecord = true;
        computers[i].lastStatus = statuses[i];
        computers[i].lastTime = i == 2 ? now - 30 * fleet::kDay : now;
    }
    fleet::RunsPerDay days = fleet::RunsEndingOn(now);
    days.runs[89][0] = 400;
    days.runs[89][1] = 80;
    days.runs[0][2] = 1;
    const std::string page = fleet::HtmlReport(fleet::MakeView("F", computers, days, {}, now, 7));
    const auto rect = [](std::string_view x, std::string_view y, std::string_view width, std::string_view height,
                         std::string_view fill, std::string_view title) {
        return "<rect x=\"" + std::string(x) + "\" y=\"" + std::string(y) + "\" width=\"" + std::string(width) +
               "\" height=\"" + std::string(height) + "\" fill=\"" + std::string(fill) + "\"><title>" +
               std::string(title) + "</title></rect>";
    };
    for (const std::string& drawn : {
             rect("0", "0", "333", "32", "#2e7d32", "repaired: 1") +
                 rect("333", "0", "333", "32", "#c62828", "not repaired: 1") +
                 rect("666", "0", "334", "32", "#757575", "silent: 1") + "</svg>",
             "<text x=\"0\" y=\"12\">480</text><text x=\"0\" y=\"172\">0</text>" +
                 rect("50", "167", "9", "1", "#ef6c00", "2026-10-06: 1 with status 2"),
             rect("940", "35", "9", "133", "#2e7d32", "2027-01-03: 400 with status 0") +
                 rect("940", "9", "9", "26", "#c62828", "2027-01-03: 80 with status 1"),
             std::string("<text x=\"50\" y=\"186\">2026-10-06</text>"
                         "<text x=\"950\" y=\"186\" text-anchor=\"end\">2027-01-03</text>"),
         }) {
        EXPECT_NE(page.find(drawn), std::string::npos) << drawn << "\n" << page;
    }
    EXPECT_EQ(page.find("<rect x=\"60\""), std::string::npos);
    for (const std::string& part : {
             std::string("<ul class=\"legend\"><li><span style=\"background:#2e7d32\"></span>repaired <b>1</b></li>"
                         "<li><span style=\"background:#c62828\"></span>not repaired <b>1</b></li>"
                         "<li><span style=\"background:#ef6c00\"></span>no answer <b>0</b></li>"
                         "<li><span style=\"background:#757575\"></span>silent <b>1</b></li>"
                         "<li><span style=\"background:#5e35b1\"></span>never seen <b>0</b></li></ul>\n"),
             std::string("<ul class=\"legend\"><li><span style=\"background:#2e7d32\"></span>status 0 (repaired)</li>"
                         "<li><span style=\"background:#c62828\"></span>status 1 (not repaired)</li>"
                         "<li><span style=\"background:#ef6c00\"></span>status 2 (no answer)</li></ul>\n"),
             std::string("<h2>Not repaired, no answer, silent or never seen (2)</h2>\n"),
             std::string("<tr><td>PC-2</td><td style=\"color:#c62828\">not repaired</td>"),
             std::string("<tr><td>PC-3</td><td style=\"color:#757575\">silent</td>"),
             std::string(
                 "<h2>Files with a note (0)</h2>\n<p>No file holds anything but its own computer's records.</p>"),
         }) {
        EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
    }
}

// A fleet of one computer, repaired, and no run in the chart's days: the whole bar is one verdict, the
// chart's scale is 1 and nothing needs a look.
TEST(FleetPage, OfOneRepairedComputer) {
    const record::Seconds now = record::DaysFromCivil(2027, 1, 3) * fleet::kDay;
    std::vector<fleet::Computer> computers(1);
    computers[0].name = u"PC-1";
    computers[0].file = u"PC-1.log";
    computers[0].hasRecord = true;
    computers[0].lastTime = now;
    const std::string page = fleet::HtmlReport(fleet::MakeView("F", computers, fleet::RunsEndingOn(now), {}, now, 7));
    for (const std::string& part : {
             std::string("<rect x=\"0\" y=\"0\" width=\"1000\" height=\"32\" fill=\"#2e7d32\"><title>repaired: "
                         "1</title></rect></svg>"),
             std::string("<text x=\"0\" y=\"12\">1</text><text x=\"0\" y=\"172\">0</text><line "),
             std::string("<h2>Not repaired, no answer, silent or never seen (0)</h2>\n<p>Every computer is "
                         "repaired.</p>\n<h2>"),
         }) {
        EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
    }
}

// Sorted by name without case, and of two names that differ only in case (a share that keeps both), the
// upper first.
TEST(FleetView, SortsByNameWithoutCase) {
    std::vector<fleet::Computer> computers(4);
    const std::u16string names[] = {u"b-2", u"pc-1", u"C-3", u"PC-1"};
    for (std::size_t i = 0; i < computers.size(); ++i) computers[i].name = names[i];
    const fleet::FleetView view = fleet::MakeView("F", computers, {}, {u"a-0", u"A-0", u"B-2"}, 0, 7);
    std::vector<std::u16string> sorted;
    for (const fleet::Computer& computer : view.computers) sorted.push_back(computer.name);
    EXPECT_EQ(sorted, (std::vector<std::u16string>{u"a-0", u"b-2", u"C-3", u"PC-1", u"pc-1"}));
}

}  // namespace
