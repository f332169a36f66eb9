#include "fleet/Messages.h"

#include <string>

#include "win/ProcessApi.h"

namespace fleet {

void SayOnStdErr(std::string_view what) {
    using namespace win::process;
    std::string line = "ics-repair-run: ";
    line += what;
    line += "\r\n";
    // Nothing is left to tell about a standard error that cannot be written.
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void SayWindowsFailure(std::string_view what, std::string_view call, std::uint32_t error) {
    std::string line(what);
    line += " (";
    line += call;
    line += ", Windows error ";
    line += std::to_string(error);
    line += ')';
    SayOnStdErr(line);
}

std::string SayNoReport(std::string_view what, std::string_view call, std::uint32_t error) {
    SayWindowsFailure(what, call, error);
    std::string reason = "no report: ";
    reason += what;
    reason += " (";
    reason += call;
    reason += ", Windows error ";
    reason += std::to_string(error);
    reason += ')';
    return reason;
}

}  // namespace fleet
