// The run's standard output and error, and from its start the wrapper's own lines (base/StdErr.h), each
// handle written by a thread of its own: one that takes nothing holds only that thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wrapper {

// What may wait for a handle: far more than the tool's report, little memory.
constexpr std::size_t kOutputQueueBytes = std::size_t{1} << 20;
// Before a write to one handle the other's earlier bytes are waited for, this long in all per handle.
constexpr std::uint32_t kOutputOrderWaitMs = 1'000;
// At the end what is unwritten gets this long, and a last line on standard error this long more.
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

    struct Lane;

private:
    void After(Lane* earlier);

    // Made at the first write, kept for the life of the process: its writer may outlive the run.
    Lane* out_ = nullptr;
    Lane* err_ = nullptr;
};

}  // namespace wrapper
