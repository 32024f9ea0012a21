/*
 * Replaces the global new and delete, so every allocation made through them adds one to a
 * process-wide counter that AllocationCount reads.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> Allocations{0};

void* CountedAllocate(std::size_t size) {
    Allocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-size request still gets one byte, so each new returns a distinct non-null pointer.
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

std::uint64_t varnel::bench::AllocationCount() {
    return Allocations.load(std::memory_order_relaxed);
}

void* operator new(std::size_t size) {
    return CountedAllocate(size);
}
void* operator new[](std::size_t size) {
    return CountedAllocate(size);
}
// The memory comes from malloc, so every delete form hands it back with free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
