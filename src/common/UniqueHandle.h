// An owner that hands a handle back to its closing function on every path, raising ones included. It moves
// (the owner changes, the handle stays one), and `release` gives the handle up to a new owner outside.
// It knows nothing of the handle types, so it serves with the Windows headers as well as with the seam's.
// The rule for the rest: a plain handle (HANDLE, SC_HANDLE, HKEY) in a signature or a member is borrowed; the
// UniqueHandle that owns it closes it, and outlives the borrower.
#pragma once

#include <utility>

namespace win {

// The empty value of most handles; file handles use INVALID_HANDLE_VALUE instead (their form names it).
template <typename Handle>
constexpr Handle NullHandle() noexcept {
    return nullptr;
}

template <typename Handle, auto Close, Handle (*Empty)() noexcept = NullHandle<Handle>>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueHandle() { reset(); }

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Empty(); }

    // Closes the handle held so far, if any; the close result is not examined.
    void reset(Handle handle = Empty()) noexcept {
        Handle old = std::exchange(handle_, handle);
        if (old != Empty()) Close(old);
    }

    // The handle, no longer owned here: the caller closes it, or hands it to an owner of its own.
    [[nodiscard]] Handle release() noexcept { return std::exchange(handle_, Empty()); }

private:
    Handle handle_ = Empty();
};

}  // namespace win
