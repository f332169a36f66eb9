#include "wrapper/base/Failure.h"

namespace wrapper {

std::string Describe(const Failure& failure) {
    std::string text(failure.what.view());
    if (failure.call.empty()) return text;
    text += " (";
    text += failure.call;
    text += ", Windows error ";
    text += std::to_string(failure.error);
    text += ')';
    return text;
}

std::string NoReportReason(const Failure& failure) {
    return "no report: " + Describe(failure);
}

}  // namespace wrapper
