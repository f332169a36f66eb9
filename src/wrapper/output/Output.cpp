#include "wrapper/output/Output.h"

#include <algorithm>
#include <utility>

#include "wrapper/base/StdErr.h"
#include "wrapper/output/Texts.h"

namespace wrapper {

using namespace win;

Output::Output() {
    RouteStdErr([this](std::string_view line) { ToStdErr(line); });
}

Output::~Output() {
    RouteStdErr({});
}

OutputLane& Output::Out() {
    if (!out_) {
        const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        // Only a console has a mode.
        out_.emplace(handle, GetConsoleMode(handle, &mode) != 0);
    }
    return *out_;
}

OutputLane& Output::Err() {
    if (!err_) err_.emplace(GetStdHandle(STD_ERROR_HANDLE), false);
    return *err_;
}

void Output::ToStdOut(std::string_view bytes) {
    After(err_, errAllowance_);
    Said(Out(), Out().Add(bytes));
}

void Output::ToStdErr(std::string_view line) {
    After(out_, outAllowance_);
    Said(Err(), Err().Add(line));
}

void Output::After(std::optional<OutputLane>& earlier, std::uint32_t& allowance) {
    if (!earlier) return;
    const ULONGLONG start = GetTickCount64();
    MaybeFailure failure = earlier->WaitUntil(start + allowance);
    const ULONGLONG waited = GetTickCount64() - start;
    allowance = earlier->Pending() ? 0 : allowance - static_cast<std::uint32_t>(std::min<ULONGLONG>(waited, allowance));
    Said(*earlier, std::move(failure));
}

// Standard output's failure is said on standard error; standard error's has nowhere to go.
void Output::Said(const OutputLane& lane, MaybeFailure failure) {
    if (failure && out_ && &lane == &*out_) Say(*failure);
}

void Output::End() {
    if (out_) {
        Said(*out_, out_->EndText());
        Said(*out_, out_->WaitUntil(GetTickCount64() + kOutputEndWaitMs));
        out_->Abandon();
        if (out_->Lost()) SayOnStdErr(texts::kOutputNotAllWritten);
    }
    if (err_) {
        err_->WaitUntil(GetTickCount64() + kOutputLastLineMs);
        err_->Abandon();
    }
    RouteStdErr({});
}

}  // namespace wrapper
