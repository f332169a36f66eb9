// ics-fault-probe: the tool's own start-up, then a write through a null pointer, so that a Wine case can
// see the processor exception reported by the real last-chance filter.
#include "rtl/Process.h"

namespace {
__attribute__((noinline)) void WriteThroughNull(volatile int* target) {
    *target = 1;
}
}  // namespace

int main() {
    rtl::SetConsoleProgramFlag();
    rtl::StartUp();
    WriteThroughNull(nullptr);
    rtl::NormalTermination();
}
