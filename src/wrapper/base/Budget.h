// One budget for every step of a run, so that it ends, its record written, within the engines' limits
// (Group Policy gives all startup scripts together 600 s).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wrapper/base/Failure.h"

namespace wrapper {

constexpr std::uint32_t kRunBudgetMs = 480'000;
// Kept back from the steps for the end of the run: a tool ended at the budget is waited for (5 s), and the
// log's own lock (5 s at most) and the log's calls (15 s at most, a held file's retries included) still fit.
constexpr std::uint32_t kRecordReserveMs = 25'000;

class Budget {
public:
    // The budget counts from now.
    Budget();

    // What is left for the next step, at most `cap` ms; 0 once the steps' share is spent.
    std::uint32_t Left(std::uint32_t cap) const;

private:
    std::uint64_t start_;
};

// The failure of a step that the budget ran out on: "the run's 480 s ran out while STEP", STEP being
// "waiting for another run", say.
Failure RanOut(std::string_view step);

}  // namespace wrapper
