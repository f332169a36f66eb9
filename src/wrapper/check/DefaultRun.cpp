#include "wrapper/check/DefaultRun.h"

#include "wrapper/check/Transcript.h"
#include "wrapper/output/Interrupt.h"
#include "wrapper/run/ToolRun.h"

namespace wrapper {

Outcome RunDefault(const std::function<void(std::string_view)>& handOn, const Budget& budget) {
    Transcript transcript(handOn);
    // An interruption before the start keeps the tool from starting, and is said as one during its run is.
    MaybeFailure interrupted = Interruption();
    const ToolOutcome run = interrupted ? ToolOutcome{} : transcript.RunTool(budget);
    if (!interrupted) interrupted = Interruption();
    if (interrupted) return transcript.Interrupted(*interrupted);
    return transcript.ByReport(run);
}

Outcome NoAnswer(const std::string& reason) {
    return {kNoReport, RunEvent::NoAnswer, RecordText({{reason, false}})};
}

}  // namespace wrapper
