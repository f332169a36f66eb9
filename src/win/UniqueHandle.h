// An owner that hands a handle back to its closing function on every path, raising ones included.
// It knows nothing of the handle types, so it serves with the Windows headers as well as with the seam's.
#pragma once

#include <utility>

namespace win {

template <typename Handle, auto Close>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
    // Each handle has one owner for its whole life: the owner is neither copied nor moved.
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

}  // namespace win
