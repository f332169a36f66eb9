#include "fleet/Converge.h"

#include "fleet/FleetRun.h"
#include "fleet/State.h"
#include "fleet/ToolRun.h"
#include "win/ProcessApi.h"
#include "win/ProcessHandles.h"

namespace fleet {

namespace {

using namespace win::process;

constexpr std::string_view kLineEnd = "\r\n";

// Everything the run says on standard output, kept for the record as it is said.
class Transcript {
public:
    explicit Transcript(const std::function<void(std::string_view)>& out) : out_(out) {}

    void Say(std::string_view bytes) {
        out_(bytes);
        if (kept_.size() < kKeptOutput) kept_.append(bytes.substr(0, kKeptOutput - kept_.size()));
        tail_ += bytes.substr(bytes.size() > 2 ? bytes.size() - 2 : 0);
        if (tail_.size() > 2) tail_.erase(0, tail_.size() - 2);
    }

    void SayLine(const std::string& line) {
        // Whatever the tool left unfinished is ended first, so that the check line stays a line of its own.
        if (!tail_.empty() && tail_ != kLineEnd) Say(kLineEnd);
        Say(line);
        Say(kLineEnd);
    }

    ToolOutcome RunTool() {
        return fleet::RunTool([this](std::string_view bytes) { Say(bytes); },
                              {kRunDeadlineMs, "no report: the tool did not end within 300 s"});
    }

    std::string Take() { return std::move(kept_); }

private:
    const std::function<void(std::string_view)>& out_;
    std::string kept_;
    std::string tail_;  // the last two bytes said
};

// Waits while the service is starting or stopping, polling, within the bound; a service that cannot be
// read is not waited for (the tool's report and the check after it tell what happened).
void Settle() {
    const unique_schandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return;
    const unique_schandle service(OpenServiceW(manager.get(), kServiceName.data(), SERVICE_QUERY_STATUS));
    if (!service) return;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service.get(), &status) || !IsPending(status.dwCurrentState)) return;
        if (GetTickCount64() - start >= kSettleBoundMs) return;
        Sleep(kSettlePollMs);
    }
}

}  // namespace

bool IsBusyReport(std::string_view report) {
    for (const std::string_view code : {"1056", "1061", "1062"}) {
        const std::string line = "Error: EOSError: System Error.  Code: " + std::string(code) + ".\r\n";
        if (report.starts_with(line)) return true;
    }
    return false;
}

ModeOutcome RunCheck(const std::function<void(std::string_view)>& out) {
    Transcript transcript(out);
    const Check check = CheckState();
    transcript.SayLine(check.line);
    return {CheckStatus(check.verdict), transcript.Take(), {}};
}

ModeOutcome RunIfNeeded(const std::function<void(std::string_view)>& out) {
    Transcript transcript(out);
    const Check first = CheckState();
    transcript.SayLine(first.line);
    if (first.verdict == Verdict::Repaired) return {kSucceeded, transcript.Take(), {}};
    // Run, the tool would stop a running service that it then cannot start again; a policy that disables
    // the service puts it back anyway.
    const bool known = first.verdict != Verdict::CannotCheck;
    if (known && first.facts.service.installed && first.facts.service.startType == SERVICE_DISABLED) {
        return {kFailed, transcript.Take(), {}};
    }

    ToolOutcome last;
    for (int run = 1; run <= kMaxToolRuns; ++run) {
        if (run > 1 || (known && IsPending(first.facts.service.state))) Settle();
        last = transcript.RunTool();
        if (!last.complete || last.exitCode != 0 || !IsBusyReport(last.output)) break;
    }
    const int reported = last.complete ? StatusOf(last.output, last.exitCode) : kNoReport;

    const Check final = CheckState();
    transcript.SayLine(final.line);
    const int status = final.verdict == Verdict::CannotCheck ? reported : CheckStatus(final.verdict);
    ModeOutcome outcome{status, transcript.Take(), {}};
    if (status == kNoReport) outcome.reason = last.complete ? EndedWithoutReport(last.exitCode) : last.reason;
    return outcome;
}

}  // namespace fleet
