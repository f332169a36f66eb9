// The table of the reasons a status-2 record gives, in the wrapper's reference (docs/wrapper.md), held against
// the texts the code defines: every reason the wrapper can give has its row, and every row is a reason the
// wrapper gives, word for word. Only the numbers of a text (a Windows error, an exit status, seconds, an
// owner's SID) may differ.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "wrapper/base/Budget.h"
#include "wrapper/base/Failure.h"
#include "wrapper/base/Status.h"
#include "wrapper/base/Texts.h"
#include "wrapper/names/NameOwner.h"
#include "wrapper/names/RunLock.h"
#include "wrapper/names/Texts.h"
#include "wrapper/names/ToolMarker.h"
#include "wrapper/output/Texts.h"
#include "wrapper/report/Texts.h"
#include "wrapper/run/Texts.h"
#include "wrapper/run/ToolBudget.h"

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
        NoReportReason(MadeByAnother(kRunLockName, std::string("S-1-5-21-1-2-3-1001"))),
        NoReportReason(MadeByAnother(kRunLockName, std::nullopt)),
        NoReportReason(MadeByAnother(kToolMarkerName, std::string("S-1-5-21-1-2-3-1001"))),
        NoReportReason(MadeByAnother(kToolMarkerName, std::nullopt)),
        Reason(texts::kNamesNoLookForTool, "OpenEventW"),
        Reason(texts::kNamesNoMarker, "CreateEventExW"),
        Reason(texts::kRunNoOwnPath, "GetModuleFileNameW"),
        Reason(texts::kRunNoOwnFolder),
        Reason(texts::kRunNoPipe, "CreatePipe"),
        Reason(texts::kRunNoRead, "ReadFile"),
        Reason(texts::kRunNoWait, "WaitForSingleObject"),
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

// The first column of the reference's table "Record after the status", one text a row.
std::set<std::string> DocumentedReasons() {
    std::ifstream file(ICS_WRAPPER_DOC);
    std::string line;
    while (std::getline(file, line) && line.rfind("| Record after the status |", 0) != 0) {
    }
    std::getline(file, line);  // the rule under the heading
    std::set<std::string> reasons;
    const std::regex row(R"(^\| `([^`]*)` \|)");
    while (std::getline(file, line) && line.rfind("|", 0) == 0) {
        std::smatch match;
        EXPECT_TRUE(std::regex_search(line, match, row)) << "a row without one reason first: " << line;
        if (!match.empty()) reasons.insert(Normalized(match[1]));
    }
    return reasons;
}

TEST(ReasonsTable, EveryReasonOfTheCodeHasItsRowAndEveryRowIsOne) {
    const std::set<std::string> code = CodeReasons();
    const std::set<std::string> documented = DocumentedReasons();
    ASSERT_FALSE(documented.empty()) << "no table of reasons in " << ICS_WRAPPER_DOC;
    for (const std::string& reason : code) EXPECT_TRUE(documented.count(reason)) << "not in the reference: " << reason;
    for (const std::string& reason : documented)
        EXPECT_TRUE(code.count(reason)) << "not a reason of the code: " << reason;
}

}  // namespace
