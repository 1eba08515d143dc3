// The test binary's allocator (out_of_memory_test.cpp) can refuse the next
// allocation of one exact size, so that a single large block can be made to
// fail without failing the small ones around it.
#pragma once

#include <cstddef>

// 0 refuses nothing; the refusal is spent by the first allocation it meets.
void RefuseNextAllocationOfSize(std::size_t size);
// Whether the refusal has been spent since it was set.
bool AllocationWasRefused();
