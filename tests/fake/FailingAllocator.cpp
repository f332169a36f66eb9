#include "FailingAllocator.h"

#include <cstdlib>
#include <new>

namespace fake {

bool failing = false;
// Per thread: a thread of the wrapper's that the fake runs on a host thread of its own keeps its own.
thread_local int scopeDepth = 0;
long counted = 0;
long failingNumber = 0;
long failingFrom = 0;

void FailAllocations(bool fail) noexcept {
    failing = fail;
}
void FailAllocationNumber(long number) noexcept {
    failingNumber = number;
    failingFrom = 0;
    counted = 0;
}
void FailAllocationsFrom(long number) noexcept {
    failingFrom = number;
    failingNumber = 0;
    counted = 0;
}
long AllocationsCounted() noexcept {
    return counted;
}

namespace {
bool ThisAllocationFails() noexcept {
    if (scopeDepth > 0) return false;
    ++counted;
    return failing || counted == failingNumber || (failingFrom > 0 && counted >= failingFrom);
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

// The instrumented fake's every function runs in an allocation scope (the hooks of -finstrument-functions;
// on an unwinding the exit hook runs too).
extern "C" {
void __cyg_profile_func_enter(void*, void*) __attribute__((no_instrument_function));
void __cyg_profile_func_exit(void*, void*) __attribute__((no_instrument_function));
void __cyg_profile_func_enter(void*, void*) {
    ++fake::scopeDepth;
}
void __cyg_profile_func_exit(void*, void*) {
    --fake::scopeDepth;
}
}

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
    ::operator delete(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    ::operator delete(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    ::operator delete(memory);
}
