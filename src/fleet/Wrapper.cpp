#include "fleet/Wrapper.h"

#include <optional>

#include "fleet/Arguments.h"
#include "fleet/Converge.h"
#include "fleet/FleetRun.h"
#include "fleet/LogFile.h"
#include "fleet/Messages.h"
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

}  // namespace

int RunWrapper(const std::vector<std::u16string>& arguments) {
    const std::optional<Arguments> parsed = ParseArguments(arguments);
    if (!parsed) {
        SayOnStdErr(kUsage);
        return kNoReport;
    }
    HandOn handOn;
    if (parsed->mode != Mode::Run) {
        const ModeOutcome mode =
            parsed->mode == Mode::Check ? RunCheck(std::ref(handOn)) : RunIfNeeded(std::ref(handOn));
        if (parsed->logPath) AppendRecord(*parsed->logPath, mode.status, mode.transcript);
        return mode.status;
    }
    const ToolOutcome outcome = RunTool(std::ref(handOn));
    const int status = outcome.complete ? StatusOf(outcome.output, outcome.exitCode) : kNoReport;
    // A run the wrapper could not complete is still recorded, so that a share collects every machine.
    if (parsed->logPath) AppendRecord(*parsed->logPath, status, outcome.complete ? outcome.output : std::string());
    return status;
}

}  // namespace fleet
