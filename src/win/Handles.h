// Move-only owners that hand a Windows handle back on every path, raising ones included.
#pragma once

#include <utility>

#include "win/Api.h"

namespace win {

template <typename Handle, auto Close>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }

    // Closes the handle held so far, if any; the close result is not examined.
    void reset(Handle handle = nullptr) noexcept {
        Handle old = std::exchange(handle_, handle);
        if (old != nullptr) Close(old);
    }

private:
    Handle handle_ = nullptr;
};

using unique_schandle = UniqueHandle<SC_HANDLE, CloseServiceHandle>;
using unique_hkey = UniqueHandle<HKEY, RegCloseKey>;

inline void LocalFreeString(WCHAR* text) noexcept {
    LocalFree(text);
}

// A text that a Windows call allocated with LocalAlloc (FormatMessageW's, for one).
using unique_hlocal_string = UniqueHandle<WCHAR*, LocalFreeString>;

}  // namespace win
