// The wrapper's reference (docs/wrapper.md) held against the texts the code defines, table by table: every
// reason a status-2 record gives, and every line the wrapper says on standard error, has its row, and every row
// is one the wrapper gives, word for word. Only the numbers of a text (a Windows error, an exit status, seconds,
// an owner's SID, a count of bytes) may differ.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "wrapper/Arguments.h"
#include "wrapper/base/Budget.h"
#include "wrapper/base/Failure.h"
#include "wrapper/base/Status.h"
#include "wrapper/base/Texts.h"
#include "wrapper/check/State.h"
#include "wrapper/names/LogLock.h"
#include "wrapper/names/NameOwner.h"
#include "wrapper/names/RunLock.h"
#include "wrapper/names/Texts.h"
#include "wrapper/names/ToolMarker.h"
#include "wrapper/output/Texts.h"
#include "wrapper/report/LogFile.h"
#include "wrapper/report/Texts.h"
#include "wrapper/run/Texts.h"
#include "wrapper/run/ToolRun.h"

namespace {

using namespace wrapper;

// Digits become N, and a text ending in "..." (a reason the run's own text follows) keeps its start only.
std::string Normalized(std::string text) {
    text = std::regex_replace(text, std::regex("[0-9]+"), "N");
    if (text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0) text.resize(text.size() - 3);
    return text;
}

std::string Reason(std::string_view what, std::string_view call = {}) {
    return NoReportReason(Failure{std::string(what), call, 5});
}

// Every reason of a status-2 record, as the code makes it.
std::set<std::string> CodeReasons() {
    const std::vector<std::string> reasons = {
        Reason(texts::kRunNoStart, "CreateProcessW"),
        EndedWithoutReport("", 1),
        EndedWithoutReport("Successful\r\n", 1),
        NoReportReason(Failure{std::string(texts::kRunLate)}),
        NoReportReason(RanOut(texts::kNamesWaitingForAnotherRun)),
        NoReportReason(RanOut(texts::kNamesWaitingForEarlierTool)),
        NoReportReason(RanOut(texts::kRunStep)),
        NoReportReason(TooLittleLeft(12'000)),
        Reason(texts::kNamesNoRunLock, "CreateMutexExW"),
        NoReportReason(MadeByAnother(kRunLockName, u"S-1-5-21-1-2-3-1001")),
        NoReportReason(MadeByAnother(kRunLockName, u"")),
        NoReportReason(MadeByAnother(kToolMarkerName, u"S-1-5-21-1-2-3-1001")),
        NoReportReason(MadeByAnother(kToolMarkerName, u"")),
        Reason(texts::kNamesNoLookForTool, "OpenEventW"),
        Reason(texts::kNamesNoMarker, "CreateEventExW"),
        Reason(texts::kRunNoOwnPath, "GetModuleFileNameW"),
        Reason(texts::kRunNoOwnFolder),
        Reason(texts::kRunNoPipe, "CreatePipe"),
        Reason(texts::kRunNoRead, "ReadFile"),
        Reason(texts::kRunNoWait, "WaitForMultipleObjects"),
        Reason(texts::kRunNoExitStatus, "GetExitCodeProcess"),
        std::string(texts::kReportRefusedLink) + "...",
        std::string(texts::kReportRefusedHardLink) + "...",
        Reason(std::string(texts::kOutputInterrupted) + std::string(texts::kOutputCtrlC)),
        Reason(std::string(texts::kOutputInterrupted) + std::string(texts::kOutputCtrlBreak)),
        Reason(std::string(texts::kOutputInterrupted) + std::string(texts::kOutputConsoleClosed)),
        Reason(texts::kBaseOutOfMemory),
    };
    std::set<std::string> normalized;
    for (const std::string& reason : reasons) normalized.insert(Normalized(reason));
    return normalized;
}

// Every line the wrapper says on standard error but the reasons, as the code makes it.
std::set<std::string> CodeStdErrLines() {
    const auto said = [](std::string_view what, std::string_view call = {}) {
        return "ics-repair-run: " + std::string(Describe(Failure{std::string(what), call, 5}));
    };
    const std::vector<std::string> lines = {
        "ics-repair-run: " + std::string(kUsage),
        "ics-repair-run: " +
            std::string(Describe(Failure{"cannot check EnableRebootPersistConnection", "RegQueryValueExW", 5})),
        said(texts::kReportNoComputerName, "GetComputerNameExW"),
        said(texts::kReportNoMachineGuid, "RegQueryValueExW"),
        said(texts::kReportCannotResolvePath, "GetFullPathNameW"),
        said(texts::kReportCannotOpenFolder, "CreateFileW"),
        said(texts::kReportCannotLookAtFolder, "GetFileInformationByHandle"),
        said(texts::kReportCannotOpenFile, "CreateFileW"),
        said(texts::kReportCannotLookAtFile, "GetFileInformationByHandle"),
        said(texts::kReportCannotWrite, "WriteFile"),
        said(std::string(texts::kReportCannotWriteWhole) + " (WriteFile wrote 10 of 64 bytes)"),
        said(texts::kReportCannotWaitForLog, "WaitForMultipleObjects"),
        said(std::string(texts::kReportNoAnswer) + " " + std::to_string(kLogAnswerMs / 1000) + " s"),
        said(texts::kReportFolderIsLink),
        said(texts::kReportFileIsLink),
        said(texts::kReportFileHasLinks),
        said(texts::kNamesNoLogLock, "CreateMutexExW"),
        said(texts::kNamesLogLockBusy),
        said(std::string(MadeByAnother(kLogLockName, u"S-1-5-21-1-2-3-1001").what.view()) +
             std::string(texts::kNamesLogLockNotOurs)),
        said(std::string(MadeByAnother(kLogLockName, u"").what.view()) + std::string(texts::kNamesLogLockNotOurs)),
        said(texts::kReportCannotReportEvent, "ReportEventW"),
        said(texts::kOutputCannotWrite, "WriteFile"),
        said(texts::kOutputWroteNothing),
        said(texts::kOutputWroteNoCharacters),
        said(texts::kOutputNotAllWritten),
        said(texts::kRunNoClear, "SetInformationJobObject"),
        said(texts::kRunNoJob, "AssignProcessToJobObject"),
        said(texts::kRunNoEnd, "TerminateJobObject"),
        said(texts::kRunLeftRunning, "TerminateJobObject"),
        said(texts::kBaseOutOfMemory),
        said(texts::kBaseInternalFailure),
        std::string(texts::kBaseUnseededGuard, sizeof texts::kBaseUnseededGuard - 3),  // without its CR LF
    };
    std::set<std::string> normalized;
    for (const std::string& line : lines) normalized.insert(Normalized(line));
    return normalized;
}

// The first column of the reference's table whose heading begins with HEADING, one text a row; a `|` in it is
// written `\|`, as a table needs.
std::set<std::string> DocumentedTexts(const std::string& heading) {
    std::ifstream file(ICS_WRAPPER_DOC);
    std::string line;
    while (std::getline(file, line) && line.rfind("| " + heading + " |", 0) != 0) {
    }
    std::getline(file, line);  // the rule under the heading
    std::set<std::string> texts;
    const std::regex row(R"(^\| `((?:[^`])*)` \|)");
    while (std::getline(file, line) && line.rfind("|", 0) == 0) {
        std::smatch match;
        EXPECT_TRUE(std::regex_search(line, match, row)) << "a row without one text first: " << line;
        if (!match.empty()) texts.insert(Normalized(std::regex_replace(match[1].str(), std::regex(R"(\\\|)"), "|")));
    }
    return texts;
}

void ExpectTheSame(const std::set<std::string>& code, const std::string& heading) {
    const std::set<std::string> documented = DocumentedTexts(heading);
    ASSERT_FALSE(documented.empty()) << "no table \"" << heading << "\" in " << ICS_WRAPPER_DOC;
    for (const std::string& text : code) EXPECT_TRUE(documented.count(text)) << "not in the reference: " << text;
    for (const std::string& text : documented) EXPECT_TRUE(code.count(text)) << "not one of the code: " << text;
}

TEST(WrapperReference, EveryReasonOfTheCodeHasItsRowAndEveryRowIsOne) {
    ExpectTheSame(CodeReasons(), "Record after the status");
}

TEST(WrapperReference, EveryLineOnStandardErrorHasItsRowAndEveryRowIsOne) {
    ExpectTheSame(CodeStdErrLines(), "Line on standard error");
}

}  // namespace
