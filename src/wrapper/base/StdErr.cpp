#include "wrapper/base/StdErr.h"

#include <atomic>
#include <cstring>
#include <string>
#include <utility>

#include "wrapper/win/Api.h"

namespace wrapper {

namespace {

std::function<void(std::string_view)> sink;
std::atomic<bool> direct{false};

// Nothing is left to tell about a standard error that cannot be written.
void WriteToStdErr(const char* bytes, std::size_t size) noexcept {
    using namespace win;
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes, static_cast<DWORD>(size), &written, nullptr);
}

}  // namespace

void RouteStdErr(std::function<void(std::string_view)> to) {
    sink = std::move(to);
}

void WriteStdErrDirectly() noexcept {
    direct = true;
}

void PassOnToStdErr(std::string_view bytes) {
    if (!direct && sink) {
        sink(bytes);
        return;
    }
    WriteToStdErr(bytes.data(), bytes.size());
}

void SayWithoutAllocating(std::string_view what) noexcept {
    constexpr std::string_view kPrefix = "ics-repair-run: ";
    char line[kPrefix.size() + kLastWordsLimit + 2];
    if (what.size() > kLastWordsLimit) what = what.substr(0, kLastWordsLimit);
    std::memcpy(line, kPrefix.data(), kPrefix.size());
    std::memcpy(line + kPrefix.size(), what.data(), what.size());
    const std::size_t length = kPrefix.size() + what.size() + 2;
    line[length - 2] = '\r';
    line[length - 1] = '\n';
    WriteToStdErr(line, length);
}

void SayOnStdErr(std::string_view what) {
    std::string line = "ics-repair-run: ";
    line += what;
    line += "\r\n";
    PassOnToStdErr(line);
}

void Say(const Failure& failure) {
    SayOnStdErr(Describe(failure));
}

void SayNoAnswer(const Failure& failure) {
    SayOnStdErr(failure.givenUp ? NoReportReason(failure) : Describe(failure));
}

}  // namespace wrapper
