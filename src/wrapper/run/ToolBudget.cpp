#include "wrapper/run/ToolBudget.h"

#include "wrapper/run/Texts.h"
#include "wrapper/run/ToolRun.h"

namespace wrapper {

static_assert(kRunDeadlineMs == 300'000, "the text says the deadline");
static_assert(kRestartNeedsMs == 210'000 && kRunBudgetMs == 480'000, "the text says the need and the budget");

Failure TooLittleLeft(std::uint32_t leftMs) {
    return Failure{.what = std::string(texts::kRunTooLittleLeft) + " (" + std::to_string(leftMs / 1000) + " s left, " +
                           std::to_string(kRestartNeedsMs / 1000) + " s needed)",
                   .givenUp = true};
}

ToolOutcome RunToolWithin(const Budget& budget, const std::function<void(std::string_view)>& handOn) {
    // Taken before the start, so that a slow start counts against the tool's time.
    const std::uint32_t left = budget.Left(kRunDeadlineMs);
    if (left < kRestartNeedsMs) return NotRun(TooLittleLeft(left));
    if (left < kRunDeadlineMs) return RunTool(handOn, {left, RanOut(texts::kRunStep)});
    return RunTool(handOn, {left, Failure{.what = std::string(texts::kRunLate), .givenUp = true}});
}

}  // namespace wrapper
