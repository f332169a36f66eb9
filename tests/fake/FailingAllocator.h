// Memory exhaustion on demand: while failing, every operator new outside the fake finds no memory.
#pragma once

namespace fake {

void FailAllocations(bool failing) noexcept;

// Counts the allocations made outside the fake; with a number other than 0, only that one fails.
void FailAllocationNumber(long number) noexcept;

// The fake's own bookkeeping may always allocate.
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
