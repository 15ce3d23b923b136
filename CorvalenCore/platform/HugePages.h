#pragma once

#include <cstddef>
#include <limits>
#include <new>

// Memory for large tables read at random. On this kind of access a page-table walk per lookup
// costs more than the lookup itself, so such blocks are asked to be backed by 2 MiB pages.
namespace Corvalen::HugePages {

inline constexpr std::size_t pageBytes = 2'097'152;

// Asks for huge pages behind the whole 2 MiB pages inside [data, data + size). Advice only:
// where it is refused, the pages stay ordinary ones.
void advise(void* data, std::size_t size);

// Gives back the memory of the whole small pages inside [data, data + size): the unused end of a
// block, whose last 2 MiB page was filled in full when its first bytes were written. The pages read
// as zeros when next written.
void discard(void* data, std::size_t size);

// Blocks of at least pageBytes are mapped from the kernel on a 2 MiB boundary (zeroed) and
// advised; smaller ones come from the heap. Throws std::bad_alloc.
void* allocate(std::size_t bytes);
// Gives back a block of allocate(bytes), with the same byte count.
void release(void* data, std::size_t bytes) noexcept;

template <class T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(HugePages::allocate(n * sizeof(T)));
    }
    void deallocate(T* data, std::size_t n) noexcept { HugePages::release(data, n * sizeof(T)); }
    template <class U>
    bool operator==(const Allocator<U>&) const noexcept { return true; }
};

} // namespace Corvalen::HugePages
