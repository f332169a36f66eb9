#include "WrappedMalloc.h"

#include <cstddef>

namespace {

// The allocations still granted before every one fails; negative: no limit.
long allocationsGranted = -1;

}  // namespace

void FailAllocationsFrom(long n) {
    allocationsGranted = n - 1;
}

extern "C" void* __real_malloc(std::size_t size);   // NOLINT(bugprone-reserved-identifier): the linker's name
extern "C" void* __wrap_malloc(std::size_t size) {  // NOLINT(bugprone-reserved-identifier): the linker's name
    if (allocationsGranted == 0) return nullptr;
    if (allocationsGranted > 0) --allocationsGranted;
    return __real_malloc(size);
}
