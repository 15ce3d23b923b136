/*
 * Replaces the global new and delete functions so that tests can count allocations. Every form of
 * new, throwing or nothrow, adds one to a per-thread counter and takes memory from malloc, and
 * every form of delete returns it to free. Deletes are not counted, so the figure only grows and
 * tests compare two readings.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
// The counter is thread_local, so allocations made by other threads never enter a test's count.
thread_local std::size_t allocations = 0;

void* countedAllocation(std::size_t size) {
    ++allocations;
    // A zero-byte request asks malloc for 1 byte, so a non-null pointer comes back. Failure throws
    // bad_alloc, as the throwing forms must.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
} // namespace

std::size_t Corvalen::TestSupport::allocationCount() { return allocations; }

void* operator new(std::size_t size) { return countedAllocation(size); }
void* operator new[](std::size_t size) { return countedAllocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms count as well, but they return malloc's null on failure instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
