// A failure of the wrapper's own, as a value carried to the top of the run and rendered here, once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "wrapper/base/FixedText.h"

namespace wrapper {

// A failure's words, kept in the value itself: the end of a run makes failures when memory may be gone. As
// long as a line on standard error may be.
using FailureText = FixedText<char, 2048>;

struct Failure {
    FailureText what = {};       // "cannot open the log file", in the words a user reads
    std::string_view call = {};  // "CreateFileW"; empty when no Windows call failed
    std::uint32_t error = 0;     // the call's error code
    // A limit or a refusal (the budget, the deadline, a name another program made), not a step that
    // failed: standard error says it in the record's words, "no report: ...".
    bool givenUp = false;
};

// "WHAT (CALL, Windows error CODE)", or WHAT alone without a call; without the heap.
FailureText Describe(const Failure& failure);
// The record's reason for a run without an answer: "no report: " and the description.
std::string NoReportReason(const Failure& failure);

// A value, or the failure that kept it from being made: read as the optional value it holds.
template <typename T>
class Result : public std::optional<T> {
public:
    Result(T value) : std::optional<T>(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    Result(Failure failure) : failure_(failure) {}           // NOLINT(google-explicit-constructor)

    const Failure& failure() const { return *failure_; }

private:
    std::optional<Failure> failure_;
};

// The result of a step that makes no value: nothing, or its failure.
using MaybeFailure = std::optional<Failure>;

}  // namespace wrapper
