#include "wrapper/base/StdErr.h"

#include <atomic>
#include <cstring>
#include <string>
#include <utility>

#include "wrapper/win/Api.h"

namespace wrapper {

namespace {

std::function<void(std::string_view)>& Sink() {
    static std::function<void(std::string_view)> sink;
    return sink;
}

std::atomic<bool> direct{false};

}  // namespace

void RouteStdErr(std::function<void(std::string_view)> sink) {
    Sink() = std::move(sink);
}

void WriteStdErrDirectly() noexcept {
    direct = true;
}

void PassOnToStdErr(std::string_view bytes) {
    using namespace win;
    if (!direct && Sink()) {
        Sink()(bytes);
        return;
    }
    // Nothing is left to tell about a standard error that cannot be written.
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void SayWithoutAllocating(std::string_view what) noexcept {
    using namespace win;
    constexpr std::string_view kPrefix = "ics-repair-run: ";
    char line[kPrefix.size() + kLastWordsLimit + 2];
    if (what.size() > kLastWordsLimit) what = what.substr(0, kLastWordsLimit);
    std::memcpy(line, kPrefix.data(), kPrefix.size());
    std::memcpy(line + kPrefix.size(), what.data(), what.size());
    const std::size_t length = kPrefix.size() + what.size() + 2;
    line[length - 2] = '\r';
    line[length - 1] = '\n';
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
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
