#include "FailingAllocator.h"

#include <cstdlib>
#include <new>

namespace fake {

bool failing = false;
int scopeDepth = 0;
long counted = 0;
long failingNumber = 0;

void FailAllocations(bool fail) noexcept {
    failing = fail;
}
void FailAllocationNumber(long number) noexcept {
    failingNumber = number;
    counted = 0;
}

namespace {
bool ThisAllocationFails() noexcept {
    if (scopeDepth > 0) return false;
    ++counted;
    return failing || counted == failingNumber;
}
}  // namespace

AllocationScope::AllocationScope() noexcept {
    ++scopeDepth;
}
AllocationScope::~AllocationScope() {
    --scopeDepth;
}

AllocationScopeSuspended::AllocationScopeSuspended() noexcept : savedDepth_(scopeDepth) {
    scopeDepth = 0;
}
AllocationScopeSuspended::~AllocationScopeSuspended() {
    scopeDepth = savedDepth_;
}

}  // namespace fake

// The replaceable allocation functions, with the standard's loop over the new handler.
void* operator new(std::size_t size) {
    for (const bool fails = fake::ThisAllocationFails();;) {
        if (!fails) {
            if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
