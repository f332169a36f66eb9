// operator new and delete with the reserve (base/Reserve.h); Windows build only, the host tests' allocator
// does the same. The run time's other forms forward to these.
#include <cstdlib>
#include <new>

#include "wrapper/base/Reserve.h"

void* operator new(std::size_t size) {
    for (;;) {
        if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
        if (void* kept = wrapper::TakeFromReserve(size)) return kept;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void operator delete(void* memory) noexcept {
    if (!wrapper::ReserveHolds(memory)) std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    ::operator delete(memory);
}
