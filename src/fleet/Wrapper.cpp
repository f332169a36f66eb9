#include "fleet/Wrapper.h"

#include <optional>

#include "fleet/Arguments.h"
#include "fleet/Budget.h"
#include "fleet/Converge.h"
#include "fleet/Encoding.h"
#include "fleet/FleetRun.h"
#include "fleet/LogFile.h"
#include "fleet/Messages.h"
#include "fleet/RunLock.h"
#include "fleet/ToolMarker.h"
#include "fleet/ToolRun.h"
#include "win/ProcessApi.h"

namespace fleet {

namespace {

using namespace win::process;

// Hands the tool's bytes on to this program's standard output unchanged. A failed write is said once; the
// rest is still read, so that the tool never waits on a full pipe, but no longer written.
class HandOn {
public:
    void operator()(std::string_view bytes) {
        while (!failed_ && !bytes.empty()) {
            DWORD written = 0;
            if (!WriteFile(stdOut_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
                SayWindowsFailure("cannot write its standard output", "WriteFile", GetLastError());
                failed_ = true;
            } else if (written == 0) {
                // No error code to show: the call succeeded and took nothing.
                SayOnStdErr("cannot write its standard output (WriteFile wrote 0 bytes)");
                failed_ = true;
            }
            bytes.remove_prefix(written);
        }
    }

private:
    HANDLE stdOut_ = GetStdHandle(STD_OUTPUT_HANDLE);
    bool failed_ = false;
};

// What the record says after the status: the report (or a mode's transcript) in UTF-8; with status 2 the
// reason first, when there is one besides the output, then what was written, if anything.
std::string RecordReport(int status, const std::string& reason, const std::string& output) {
    std::string report = AnsiToUtf8(output);
    if (status != kNoReport || reason.empty()) return report;
    std::string text = reason;
    if (report.find_first_not_of("\r\n") != std::string::npos) {
        text += ", its output:\r\n";
        text += report;
    }
    return text;
}

}  // namespace

int RunWrapper(const std::vector<std::u16string>& arguments) {
    const std::optional<Arguments> parsed = ParseArguments(arguments);
    if (!parsed) {
        SayOnStdErr(kUsage);
        return kNoReport;
    }
    const Budget budget;
    // Held until the record is written, in every mode; released on every path.
    const RunLock lock;
    if (!lock.Held()) {
        if (parsed->logPath) AppendRecord(*parsed->logPath, kNoReport, lock.Reason());
        return kNoReport;
    }
    // The lock of a killed wrapper is free at once, while its tool may still work.
    std::string earlierTool;
    if (parsed->mode != Mode::Check && !WaitForEarlierTool(budget.Left(kRunBudgetMs), earlierTool)) {
        if (parsed->logPath) AppendRecord(*parsed->logPath, kNoReport, earlierTool);
        return kNoReport;
    }
    HandOn handOn;
    if (parsed->mode != Mode::Run) {
        const ModeOutcome mode =
            parsed->mode == Mode::Check ? RunCheck(std::ref(handOn)) : RunIfNeeded(std::ref(handOn));
        if (parsed->logPath) {
            AppendRecord(*parsed->logPath, mode.status, RecordReport(mode.status, mode.reason, mode.transcript));
        }
        return mode.status;
    }
    const ToolOutcome outcome =
        RunTool(std::ref(handOn), {kRunDeadlineMs, "no report: the tool did not end within 300 s"});
    const int status = outcome.complete ? StatusOf(outcome.output, outcome.exitCode) : kNoReport;
    const std::string reason = outcome.complete ? EndedWithoutReport(outcome.exitCode) : outcome.reason;
    // A run the wrapper could not complete is still recorded, so that a share collects every machine.
    if (parsed->logPath) {
        AppendRecord(*parsed->logPath, status, RecordReport(status, reason, outcome.complete ? outcome.output : ""));
    }
    return status;
}

}  // namespace fleet
