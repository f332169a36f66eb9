// Standard output as the report channel: opened at the first write, text converted into one code page,
// collected in a 128-byte buffer that is handed over when full and at each line end, failures kept as a
// pending I/O result instead of raised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tool/win/Api.h"

namespace rtl {

class TStdOut {
public:
    static constexpr std::size_t kBufferSize = 128;
    static constexpr std::int32_t kOpenFailed = 105;

    // The system ANSI code page, read once at process start.
    void SetAnsiCodePage(win::UINT codePage) noexcept { ansiCodePage_ = codePage; }

    // Never raise: a failure only sets the pending I/O result, and drops the rest of the text.
    void WriteText(std::u16string_view text) noexcept;
    void WriteLineEnd() noexcept;

    // Writes what the buffer holds and empties it; a failure sets the pending I/O result.
    void HandOver() noexcept;

    // The pending I/O result, which is cleared.
    std::int32_t TakeIOResult() noexcept;

    bool IsOpen() const noexcept { return open_; }

private:
    bool Open() noexcept;
    // HandOver on an open output: false when the write failed.
    bool WriteBuffer() noexcept;
    bool Append(const char* bytes, std::size_t count) noexcept;
    void ConvertAndAppend(std::u16string_view text) noexcept;

    bool open_ = false;
    win::HANDLE handle_ = nullptr;
    bool codePageChosen_ = false;
    win::UINT codePage_ = 0;
    win::UINT ansiCodePage_ = 0;
    char buffer_[kBufferSize] = {};
    std::size_t count_ = 0;
    std::int32_t pendingIOResult_ = 0;
};

// The process's one standard output.
TStdOut& StdOut() noexcept;

class Exception;

// "Error: ", the failure's class name, ": ", its message and the line end; a failure is left pending.
void WriteErrorLine(const Exception& failure) noexcept;

// Raises EInOutError when a write since the last test failed.
void TestIOResult();

}  // namespace rtl
