#include "wrapper/base/StdErr.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>

#include "wrapper/base/FixedText.h"

#include "wrapper/win/Api.h"

namespace wrapper {

namespace {

constexpr std::string_view kPrefix = "ics-repair-run: ";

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

void WriteStdErrDirectly(bool directly) noexcept {
    direct = directly;
}

void PassOnToStdErr(std::string_view bytes) {
    if (!direct && sink) {
        sink(bytes);
        return;
    }
    WriteToStdErr(bytes.data(), bytes.size());
}

// A line of the end of a run, which may come when memory has run out: made here, and written at once
// should the writer have no memory to take it.
void SayOnStdErr(std::string_view what) {
    constexpr std::string_view kLineEnd = "\r\n";
    FixedText<char, FailureText::kCapacity> line = kPrefix;
    line += what;
    line.resize(std::min(line.size(), line.kCapacity - kLineEnd.size()));
    line += kLineEnd;
    try {
        PassOnToStdErr(line);
    } catch (const std::bad_alloc&) {
        WriteToStdErr(line.c_str(), line.size());
    }
}

void Say(const Failure& failure) {
    SayOnStdErr(Describe(failure));
}

void SayNoAnswer(const Failure& failure) {
    FailureText text = failure.givenUp ? "no report: " : "";
    text += Describe(failure);
    SayOnStdErr(text);
}

}  // namespace wrapper
