// The malloc of a probe linked with it wrapped (-Wl,--wrap=malloc): every allocation from the Nth on fails,
// those of operator new and of the C++ run time's exception objects included, as when memory has run out.
#pragma once

// From now, the Nth allocation (N >= 1) and every one after it fail.
void FailAllocationsFrom(long n);
