// The run's standard output and error, each through a lane of its own (OutputLane), so that neither can hold
// the run, in the order the run says them; from its start the wrapper's own lines (base/StdErr.h) too.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "wrapper/output/OutputLane.h"

namespace wrapper {

// Before a write to one handle the other's earlier bytes are waited for, this long in all per handle.
constexpr std::uint32_t kOutputOrderWaitMs = 1'000;
// At the end what is unwritten gets this long, and a last line on standard error this long more: both fit in
// what the budget keeps for the end.
constexpr std::uint32_t kOutputEndWaitMs = 2'000;
constexpr std::uint32_t kOutputLastLineMs = 250;

class Output {
public:
    Output();
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void ToStdOut(std::string_view bytes);
    void ToStdErr(std::string_view line);
    // The end's waits; says on standard error when standard output did not take everything.
    void End();

private:
    // Made at its first write: a run that says nothing calls nothing.
    OutputLane& Out();
    OutputLane& Err();
    void After(std::optional<OutputLane>& earlier, std::uint32_t& allowance);
    void Said(const OutputLane& lane, MaybeFailure failure);

    std::optional<OutputLane> out_;
    std::optional<OutputLane> err_;
    std::uint32_t outAllowance_ = kOutputOrderWaitMs;
    std::uint32_t errAllowance_ = kOutputOrderWaitMs;
};

}  // namespace wrapper
