#include "fleet/Output.h"

#include <algorithm>

#include "fleet/Text.h"
#include "fleet/win/Api.h"

namespace fleet {

namespace {

using namespace win;

// A console takes a write of at most about 64 KB.
constexpr std::size_t kConsolePiece = 8192;

}  // namespace

bool IsConsole(DWORD standardHandle) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(standardHandle), &mode) != 0;
}

bool WriteStandard(DWORD standardHandle, std::string_view utf8) {
    const HANDLE handle = GetStdHandle(standardHandle);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    if (IsConsole(standardHandle)) {
        const std::u16string text = Utf16(utf8);
        for (std::size_t at = 0; at < text.size();) {
            std::size_t count = std::min(kConsolePiece, text.size() - at);
            // Never half a surrogate pair.
            if (at + count < text.size() && text[at + count - 1] >= 0xD800 && text[at + count - 1] <= 0xDBFF) --count;
            DWORD written = 0;
            if (!WriteConsoleW(handle, text.data() + at, static_cast<DWORD>(count), &written, nullptr) ||
                written == 0) {
                return false;
            }
            at += written;
        }
        return true;
    }
    while (!utf8.empty()) {
        DWORD written = 0;
        const auto count = static_cast<DWORD>(std::min<std::size_t>(utf8.size(), 1U << 16));
        if (!WriteFile(handle, utf8.data(), count, &written, nullptr) || written == 0) return false;
        utf8.remove_prefix(written);
    }
    return true;
}

}  // namespace fleet
