// Memory taken at the start for the end of a run: while an EndReserve lives, an allocation that finds no
// memory is served from it (operator new, base/OperatorNew.cpp, asks when malloc fails). The log's path,
// job and thread need the heap, so without it a run short of memory would lose its record.
#pragma once

#include <cstddef>

namespace wrapper {

constexpr std::size_t kReserveBytes = std::size_t{256} * 1024;

// Takes the block, once, and makes all of it free again (a new run: the host tests run many in a process);
// without it (no memory even at the start) the reserve gives nothing.
void KeepReserve() noexcept;

// Opens the reserve while it lives; they may nest. What it gave is never given back (ReserveHolds).
class EndReserve {
public:
    EndReserve() noexcept;
    ~EndReserve();
    EndReserve(const EndReserve&) = delete;
    EndReserve& operator=(const EndReserve&) = delete;
};

// `size` bytes of the reserve, aligned for any type; nullptr while no EndReserve lives or when the reserve
// has too little left.
void* TakeFromReserve(std::size_t size) noexcept;

// Whether `memory` came from the reserve: its operator delete must then leave it alone.
bool ReserveHolds(const void* memory) noexcept;

}  // namespace wrapper
