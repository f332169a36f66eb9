#include "wrapper/base/Failure.h"

namespace wrapper {

FailureText Describe(const Failure& failure) {
    FailureText text = failure.what;
    if (failure.call.empty()) return text;
    text += " (";
    text += failure.call;
    text += ", Windows error ";
    text.AppendNumber(failure.error);
    text += ')';
    return text;
}

std::string NoReportReason(const Failure& failure) {
    return "no report: " + std::string(Describe(failure));
}

}  // namespace wrapper
