// One standard handle's writes, made by a thread of the wrapper's own for the life of the process, so that a
// handle that takes nothing (a pipe nobody reads, a console held by a selection) holds only that thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "wrapper/base/Failure.h"
#include "wrapper/output/ConsoleText.h"
#include "wrapper/win/Api.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

// What may wait for a handle that is still writing: far more than the tool's report, little memory.
constexpr std::size_t kOutputQueueBytes = std::size_t{1} << 20;
// WriteConsoleW fails on Windows before 8 once a write passes its 64 KB heap: a console gets pieces.
constexpr std::size_t kOutputConsolePiece = std::size_t{8} << 10;

class OutputLane {
public:
    // A console gets the bytes, text in the ANSI code page, as UTF-16 (ConsoleText); any other handle the
    // bytes unchanged.
    OutputLane(win::HANDLE handle, bool console);
    ~OutputLane() { Abandon(); }
    OutputLane(const OutputLane&) = delete;
    OutputLane& operator=(const OutputLane&) = delete;

    // Each returns a failed write it sees, once; after it nothing more is written.
    MaybeFailure Add(std::string_view bytes);
    // The kept first bytes of a console's last character, as they are: the text has ended.
    MaybeFailure EndText();
    // Until all added is written, or `until` (GetTickCount64, a few seconds away at most).
    MaybeFailure WaitUntil(win::ULONGLONG until);
    // What waits is not written.
    void Abandon();

    bool Pending() const;
    // Bytes let go past the bound or at Abandon, which no failure said.
    bool Lost() const { return lost_; }

    struct Shared;

private:
    MaybeFailure Queue(std::string_view bytes, std::u16string_view text);
    bool Waiting() const;
    MaybeFailure Seen();

    Shared& shared_;  // never freed: its writer may still use it when the lane is gone
    bool writer_ = false;
    std::optional<ConsoleText> console_;
    bool failed_ = false;
    bool lost_ = false;
};

}  // namespace wrapper
