#include "wrapper/base/Status.h"

namespace wrapper {

int StatusOf(std::string_view report, std::uint32_t toolExitCode) {
    if (toolExitCode != 0) return kNoReport;
    if (report.starts_with("Successful\r\n")) return kSucceeded;
    if (report.starts_with("Error: ")) return kFailed;
    return kNoReport;
}

std::string EndedWithoutReport(std::string_view output, std::uint32_t toolExitCode) {
    const std::string code = std::to_string(toolExitCode);
    if (toolExitCode != 0 && StatusOf(output, 0) != kNoReport) {
        return "no report: the tool exited with status " + code + " after its report";
    }
    return "no report: the tool ended without a report line (exit " + code + ")";
}

}  // namespace wrapper
