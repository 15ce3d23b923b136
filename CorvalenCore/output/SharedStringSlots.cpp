/*
 * Maps each source string index to its slot in one output, held either as a dense array or as an
 * open-addressing hash table with linear probing that is never more than half full. reset must
 * come before get or set. set doubles the table when it fills, or switches to the array once a
 * doubled table would take more bytes than the array.
 */
#include "output/SharedStringSlots.h"

#include <cassert>
#include <limits>

namespace Corvalen {

namespace {

// Tables up to this many strings are held as an array from the start (256 KB).
constexpr std::size_t denseUpTo = 65'536;
constexpr std::size_t firstTable = 1'024; // places, a power of two
// A shift of 54 keeps the top 10 bits of the 64-bit product, a place from 0 to 1023 in the first
// table; growTable lowers it by one for each doubling.
constexpr unsigned firstShift = 64 - 10;

std::size_t place(std::uint32_t key, unsigned shift) {
    return static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15ull) >> shift);
}

} // namespace

void SharedStringSlots::reset(std::size_t count) {
    ready_ = true;
    count_ = count;
    dense_.clear();
    table_.clear();
    used_ = 0;
    // Keys are index + 1 as a uint32_t, so a count that large cannot be keyed and goes to the
    // array.
    if (count <= denseUpTo || count >= std::numeric_limits<std::uint32_t>::max()) {
        dense_.assign(count, none);
    } else {
        table_.assign(firstTable, {0, none});
        shift_ = firstShift;
    }
}

std::int32_t SharedStringSlots::get(std::size_t index) const {
    assert(index < count_);
    if (table_.empty()) return dense_[index];
    const auto key = static_cast<std::uint32_t>(index + 1);
    const std::size_t mask = table_.size() - 1;
    // The loop always stops: the half-full limit leaves an empty place on every probe path.
    for (std::size_t at = place(key, shift_);; at = (at + 1) & mask) {
        if (table_[at].first == key) return table_[at].second;
        if (table_[at].first == 0) return none;
    }
}

void SharedStringSlots::set(std::size_t index, std::int32_t slot) {
    assert(index < count_ && slot != none);
    if (table_.empty()) {
        dense_[index] = slot;
        return;
    }
    const auto key = static_cast<std::uint32_t>(index + 1);
    const std::size_t mask = table_.size() - 1;
    for (std::size_t at = place(key, shift_);; at = (at + 1) & mask) {
        if (table_[at].first == key) {
            table_[at].second = slot;
            return;
        }
        if (table_[at].first == 0) break;
    }
    // With 1,024 places, the insert that would make 513 used triggers this, since 513 * 2 > 1,024.
    if ((used_ + 1) * 2 > table_.size()) {
        // A hash table larger than the array gives way to the array.
        if (table_.size() * 2 * sizeof(table_[0]) > count_ * sizeof(std::int32_t)) {
            makeDense();
            dense_[index] = slot;
            return;
        }
        growTable();
    }
    insert(key, slot);
}

void SharedStringSlots::insert(std::uint32_t key, std::int32_t slot) {
    const std::size_t mask = table_.size() - 1;
    std::size_t at = place(key, shift_);
    while (table_[at].first != 0) at = (at + 1) & mask;
    table_[at] = {key, slot};
    ++used_;
}

void SharedStringSlots::growTable() {
    // The new, doubled table is built here and swapped in; after the swap, `old` holds the
    // previous entries to re-insert.
    std::vector<std::pair<std::uint32_t, std::int32_t>> old(table_.size() * 2, {0, none});
    old.swap(table_);
    --shift_;
    used_ = 0;
    for (const auto& [key, slot] : old)
        if (key != 0) insert(key, slot);
}

void SharedStringSlots::makeDense() {
    dense_.assign(count_, none);
    // A key minus one is the source index.
    for (const auto& [key, slot] : table_)
        if (key != 0) dense_[key - 1] = slot;
    table_.clear();
    table_.shrink_to_fit();
    used_ = 0;
}

std::size_t SharedStringSlots::heldBytes() const {
    // Counts capacity, so reserved memory counts too; makeDense frees the table with
    // shrink_to_fit.
    return dense_.capacity() * sizeof(std::int32_t) + table_.capacity() * sizeof(table_[0]);
}

} // namespace Corvalen
