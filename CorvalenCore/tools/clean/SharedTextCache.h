#pragma once
// What a step read from shared strings, by the string's index: most cells repeat a few distinct
// strings, and a text read once need not be read again.
#include <cstdint>
#include <vector>

namespace Corvalen::CleanAnalyzer {

// Holds at most `limit` outcomes, so a sheet of distinct texts costs a bounded table; texts past the
// limit are read at each visit. Nothing is allocated until the first insert. Indexes are below
// UINT32_MAX.
template <typename Outcome>
class SharedTextCache {
public:
    explicit SharedTextCache(std::size_t limit) : limit_(limit) {
        while (capacity_ < 2 * limit) capacity_ *= 2;
    }

    const Outcome* find(std::uint32_t index) const {
        if (keys_.empty()) return nullptr;
        for (std::size_t slot = slotOf(index);; slot = (slot + 1) & (capacity_ - 1)) {
            if (keys_[slot] == 0) return nullptr;
            if (keys_[slot] == index + 1) return &outcomes_[slot];
        }
    }

    // Keeps the outcome of a string not yet held, while there is room; whether it is held.
    bool insert(std::uint32_t index, const Outcome& outcome) {
        if (size_ >= limit_) return false;
        if (keys_.empty()) {
            keys_.assign(capacity_, 0);
            outcomes_.resize(capacity_);
        }
        std::size_t slot = slotOf(index);
        while (keys_[slot] != 0) {
            if (keys_[slot] == index + 1) return true;
            slot = (slot + 1) & (capacity_ - 1);
        }
        keys_[slot] = index + 1;
        outcomes_[slot] = outcome;
        ++size_;
        return true;
    }

private:
    std::size_t slotOf(std::uint32_t index) const {
        // Fibonacci hashing: nearby indexes land apart.
        return static_cast<std::size_t>((std::uint64_t{index} * 0x9E3779B97F4A7C15ULL) >> 32) & (capacity_ - 1);
    }

    std::size_t limit_;
    std::size_t capacity_ = 16;
    std::size_t size_ = 0;
    std::vector<std::uint32_t> keys_; // the index plus one; 0 for a free slot
    std::vector<Outcome> outcomes_;
};

} // namespace Corvalen::CleanAnalyzer
