#include "tool/rtl/StdOut.h"

#include <cstring>

#include "tool/rtl/Exceptions.h"

namespace rtl {

namespace {
// Text is converted a slice at a time into a buffer on the stack, so that writing a report needs no heap.
constexpr std::size_t kSliceChars = 128;
// Generous room per UTF-16 unit: multi-byte and stateful code pages need more than one byte.
constexpr std::size_t kSliceBytes = kSliceChars * 8;

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
}  // namespace

bool TStdOut::Open() noexcept {
    handle_ = win::GetStdHandle(win::STD_OUTPUT_HANDLE);
    const win::DWORD type = win::GetFileType(handle_);
    if (!codePageChosen_) {
        codePage_ = type == win::FILE_TYPE_CHAR ? win::GetConsoleOutputCP() : ansiCodePage_;
        // A character device without a console reports code page 0.
        if (codePage_ == 0) codePage_ = ansiCodePage_;
        codePageChosen_ = true;
    }
    if (type == win::FILE_TYPE_UNKNOWN) {
        pendingIOResult_ = kOpenFailed;
        return false;
    }
    // The buffer is empty still: nothing is appended before the output opens.
    open_ = true;
    return true;
}

void TStdOut::HandOver() noexcept {
    if (open_) WriteBuffer();
}

bool TStdOut::WriteBuffer() noexcept {
    // The buffer is empty afterwards on every path, so that Append always makes room and ends; the bytes
    // are gone either way: a failed hand-over is never repeated.
    const std::size_t count = count_;
    count_ = 0;
    // A write may take fewer bytes than asked (a non-blocking pipe does): the rest follows, so that a line
    // is never cut with no failure said.
    for (std::size_t done = 0; done < count;) {
        win::DWORD written = 0;
        if (!win::WriteFile(handle_, buffer_ + done, static_cast<win::DWORD>(count - done), &written, nullptr)) {
            pendingIOResult_ = static_cast<std::int32_t>(win::GetLastError());
            return false;
        }
        if (written == 0) {
            // A write that succeeds and takes nothing would never end: a refused write, with no code of
            // its own from Windows, so the code of a device that cannot be written.
            pendingIOResult_ = static_cast<std::int32_t>(win::ERROR_WRITE_FAULT);
            return false;
        }
        // Never more than asked; were it more, the loop would end all the same.
        done += written;
    }
    return true;
}

bool TStdOut::Append(const char* bytes, std::size_t count) noexcept {
    while (count > 0) {
        const std::size_t room = kBufferSize - count_;
        if (count < room) {
            std::memcpy(buffer_ + count_, bytes, count);
            count_ += count;
            return true;
        }
        // Bytes that fill the free room exactly or overflow it: fill, hand over, go on with the rest.
        std::memcpy(buffer_ + count_, bytes, room);
        count_ = kBufferSize;
        bytes += room;
        count -= room;
        if (!WriteBuffer()) return false;
    }
    return true;
}

void TStdOut::ConvertAndAppend(std::u16string_view text) noexcept {
    while (!text.empty()) {
        std::size_t slice = text.size() < kSliceChars ? text.size() : kSliceChars;
        // Keep a surrogate pair in one slice.
        if (slice < text.size() && IsHighSurrogate(text[slice - 1])) --slice;
        char bytes[kSliceBytes];
        const int length = win::WideCharToMultiByte(codePage_, 0, text.data(), static_cast<int>(slice), bytes,
                                                    static_cast<int>(kSliceBytes), nullptr, nullptr);
        if (length <= 0) {
            // A text that cannot be converted is lost like one that cannot be written, and said so.
            const win::DWORD error = win::GetLastError();
            pendingIOResult_ = static_cast<std::int32_t>(error != 0 ? error : win::ERROR_INVALID_PARAMETER);
            return;
        }
        if (!Append(bytes, static_cast<std::size_t>(length))) return;
        text.remove_prefix(slice);
    }
}

void TStdOut::WriteText(std::u16string_view text) noexcept {
    if (!open_ && !Open()) return;
    ConvertAndAppend(text);
}

// The line is handed over at its end on every device, so that the line's own I/O-result test sees a
// failure to write it: on a file or a pipe too, where a script reads the line and trusts the status.
void TStdOut::WriteLineEnd() noexcept {
    if (!open_ && !Open()) return;
    if (Append("\r\n", 2)) WriteBuffer();
}

std::int32_t TStdOut::TakeIOResult() noexcept {
    const std::int32_t result = pendingIOResult_;
    pendingIOResult_ = 0;
    return result;
}

TStdOut& StdOut() noexcept {
    static constinit TStdOut stdOut;
    return stdOut;
}

void WriteErrorLine(const Exception& failure) noexcept {
    TStdOut& out = StdOut();
    out.WriteText(u"Error: ");
    out.WriteText(failure.ClassName());
    out.WriteText(u": ");
    out.WriteText(failure.Message());
    out.WriteLineEnd();
}

__attribute__((noinline)) void TestIOResult() {
    const std::int32_t result = StdOut().TakeIOResult();
    if (result != 0) throw EInOutError(result, RTL_CALLER_ADDRESS());
}

}  // namespace rtl
