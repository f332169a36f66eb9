// Memory exhaustion on demand: while failing, every operator new outside the fake finds no memory.
#pragma once

#include <cstddef>

namespace fake {

void FailAllocations(bool failing) noexcept;

// Counts the allocations made outside the fake; with a number other than 0, only that one fails.
void FailAllocationNumber(long number) noexcept;
// Counts them the same way; with a number other than 0, that one and every one after it fail.
void FailAllocationsFrom(long number) noexcept;
// How many were counted since the last of the two calls above.
long AllocationsCounted() noexcept;

// The fake's own bookkeeping may always allocate. A fake built with -finstrument-functions (the wrapper's,
// FakeProcessApi) is inside such a scope in every one of its functions, a Windows call never throwing; so is
// what such a call runs (a thread's function run when it is waited for, a test's hook): use
// AllocationScopeSuspended there to make its allocations fail.
class AllocationScope {
public:
    AllocationScope() noexcept;
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;
};

// Lifts the enclosing scopes for a while, so a test's hook inside the fake allocates like the tool.
class AllocationScopeSuspended {
public:
    AllocationScopeSuspended() noexcept;
    ~AllocationScopeSuspended();
    AllocationScopeSuspended(const AllocationScopeSuspended&) = delete;
    AllocationScopeSuspended& operator=(const AllocationScopeSuspended&) = delete;

private:
    int savedDepth_;
};

}  // namespace fake
