// Memory kept from the start for the end of a run: when memory runs out, the run still writes its record
// and reports its event. The block is taken at the process's start (KeepReserve), so it is there whatever
// the heap does later. While an EndReserve lives, an allocation that finds no memory is served from it (the
// wrapper's operator new, base/OperatorNew.cpp, asks TakeFromReserve when malloc fails); what is taken is
// never given back, and the end of a run needs far less than the block holds.
#pragma once

#include <cstddef>

namespace wrapper {

constexpr std::size_t kReserveBytes = std::size_t{256} * 1024;

// Takes the block, once, and makes all of it free again (a new run: the host tests run many in a process);
// without it (no memory even at the start) the reserve gives nothing.
void KeepReserve() noexcept;

class EndReserve {
public:
    // Opens the reserve to allocations that find no memory; they may nest.
    EndReserve() noexcept;
    // The last one closes it again; the blocks it gave are left to the operator delete that knows them
    // (ReserveHolds).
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
