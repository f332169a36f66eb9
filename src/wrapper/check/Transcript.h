// What a mode says on standard output, kept for the record (the check lines whole), and the outcome made of it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "wrapper/base/Budget.h"
#include "wrapper/base/Outcome.h"
#include "wrapper/check/State.h"
#include "wrapper/report/Record.h"
#include "wrapper/run/ToolOutcome.h"

namespace wrapper {

class Transcript {
public:
    explicit Transcript(const std::function<void(std::string_view)>& out) : out_(out) {}

    // The read that failed a check is said on standard error, before its line.
    Check SayCheck(Check check);
    // The tool's bytes are said as they come, its failures on standard error.
    ToolOutcome RunTool(const Budget& budget);
    // With status 2 the reason comes first, then what was said.
    Outcome Finish(int status, RunEvent event, const std::string& reason = {});
    Outcome Interrupted(const Failure& interrupted);
    // Judged by the tool's report and exit status; no answer from a run not brought to its end.
    Outcome ByReport(const ToolOutcome& run);

private:
    void Say(std::string_view bytes);

    const std::function<void(std::string_view)>& out_;
    std::vector<RecordPart> parts_;
    std::string tail_;  // the last two bytes said
};

}  // namespace wrapper
