#include "wrapper/run/PipeReader.h"

#include <utility>

#include "wrapper/run/Texts.h"

namespace wrapper {

using namespace win;

namespace {

constexpr DWORD kBufferSize = 4096;

Failure ReadFailure(std::string_view call) {
    return {std::string(texts::kRunNoRead), call, GetLastError()};
}

}  // namespace

bool IsClosedPipe(const Failure& failure) {
    return failure.error == ERROR_BROKEN_PIPE;
}

PipeReader::PipeReader(HANDLE end, const std::function<void(std::string_view)>& handOn, std::size_t keep)
    : end_(end), handOn_(handOn), keep_(keep) {}

Result<DWORD> PipeReader::Held() {
    DWORD available = 0;
    if (!PeekNamedPipe(end_, nullptr, 0, nullptr, &available, nullptr)) return ReadFailure("PeekNamedPipe");
    return available;
}

Result<DWORD> PipeReader::Read(DWORD wanted) {
    char buffer[kBufferSize];
    DWORD read = 0;
    if (!ReadFile(end_, buffer, wanted < kBufferSize ? wanted : kBufferSize, &read, nullptr)) {
        return ReadFailure("ReadFile");
    }
    const std::string_view bytes(buffer, read);
    if (kept_.size() < keep_) kept_.append(bytes.substr(0, keep_ - kept_.size()));
    if (!bytes.empty()) handOn_(bytes);
    return read;
}

MaybeFailure PipeReader::ReadHeld(DWORD held) {
    while (held > 0) {
        const Result<DWORD> read = Read(held);
        if (!read) return IsClosedPipe(read.failure()) ? MaybeFailure{} : read.failure();
        if (*read == 0) break;
        held -= *read < held ? *read : held;
    }
    return std::nullopt;
}

}  // namespace wrapper
