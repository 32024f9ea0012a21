#pragma once

#include <cstdint>

namespace varnel::bench {

// Heap allocations made through operator new in this process so far. The
// benchmark binary replaces the global operator new to count them.
std::uint64_t AllocationCount();

}  // namespace varnel::bench
