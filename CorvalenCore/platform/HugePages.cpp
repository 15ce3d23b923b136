/*
 * Places large blocks on 2 MiB boundaries and advises the kernel about them. allocate maps blocks
 * of at least pageBytes with one spare page and trims the mapping to an aligned, advised block.
 * release picks munmap or operator delete by the same pageBytes threshold, so it must be given the
 * byte count that was passed to allocate. advise and discard act only on the whole pages inside a
 * range.
 */
#include "platform/HugePages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace Corvalen::HugePages {

namespace {

// The mask trick needs a power-of-two page size; for example, 3 MiB rounds up to 4 MiB.
std::uintptr_t roundedUp(std::uintptr_t n) { return (n + pageBytes - 1) & ~(pageBytes - 1); }

// The whole pages of `page` bytes inside [data, data + size): empty when there are none.
std::pair<std::uintptr_t, std::uintptr_t> wholePages(void* data, std::size_t size, std::uintptr_t page) {
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // The start rounds up and the end rounds down, so partial pages at either end are left alone.
    return {(start + page - 1) & ~(page - 1), (start + size) & ~(page - 1)};
}

} // namespace

void advise(void* data, std::size_t size) {
    const auto [first, last] = wholePages(data, size, pageBytes);
    if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void discard(void* data, std::size_t size) {
    const auto small = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (small == 0 || size == 0) return;
    const auto [first, last] = wholePages(data, size, small);
    if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void* allocate(std::size_t bytes) {
    if (bytes < pageBytes) return ::operator new(bytes);
    // Keeps the rounding and the extra mapped page from overflowing size_t.
    if (bytes > std::numeric_limits<std::size_t>::max() - 2 * pageBytes) throw std::bad_alloc();
    const std::size_t size = roundedUp(bytes);
    // Map one page more than needed and cut the ends off, so that the block starts on a boundary.
    void* mapped = ::mmap(nullptr, size + pageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const auto aligned = roundedUp(start);
    if (aligned > start) ::munmap(mapped, aligned - start);
    // The tail works out to start + pageBytes - aligned: the part of the extra page that alignment
    // did not use.
    if (const std::size_t tail = start + size + pageBytes - (aligned + size); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    (void)::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void release(void* data, std::size_t bytes) noexcept {
    if (data == nullptr) return;
    if (bytes < pageBytes) ::operator delete(data);
    else ::munmap(data, roundedUp(bytes));
}

} // namespace Corvalen::HugePages
