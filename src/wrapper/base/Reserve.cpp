#include "wrapper/base/Reserve.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace wrapper {

namespace {

constexpr std::size_t kAlignment = alignof(std::max_align_t);

// From the heap, not a static array: the build puts a zero array of its own in the executable's bytes.
unsigned char* reserve = nullptr;
std::atomic<std::size_t> used;
std::atomic<int> opened{0};

}  // namespace

void KeepReserve() noexcept {
    // malloc's blocks are aligned for any type.
    if (reserve == nullptr) reserve = static_cast<unsigned char*>(std::malloc(kReserveBytes));
    used = 0;
}

EndReserve::EndReserve() noexcept {
    ++opened;
}

// Nothing is given back: threads the run abandoned may still use it in the end of a run short of memory.
EndReserve::~EndReserve() {
    --opened;
}

void* TakeFromReserve(std::size_t size) noexcept {
    if (opened == 0 || reserve == nullptr) return nullptr;
    const std::size_t wanted = size == 0 ? 1 : size;
    const std::size_t rounded = (wanted + kAlignment - 1) / kAlignment * kAlignment;
    // A thread the run abandoned may still allocate beside it.
    std::size_t taken = used.load();
    do {
        if (rounded < wanted || rounded > kReserveBytes - taken) return nullptr;
    } while (!used.compare_exchange_weak(taken, taken + rounded));
    return reserve + taken;
}

bool ReserveHolds(const void* memory) noexcept {
    if (reserve == nullptr) return false;
    const auto at = reinterpret_cast<std::uintptr_t>(memory);
    const auto begin = reinterpret_cast<std::uintptr_t>(reserve);
    return at >= begin && at < begin + kReserveBytes;
}

}  // namespace wrapper
