#pragma once
// What a step read from shared strings, by the string's index: most cells repeat a few distinct
// strings, and a text read once need not be read again.
#include <cstdint>
#include <utility>
#include <vector>

namespace Corvalen::CleanAnalyzer {

// Holds at most `limit` outcomes, so a sheet of distinct texts costs a bounded table; texts past the
// limit are read at each visit. The table grows with what it holds, so a column of a few texts (or
// none) costs a few slots, whatever the limit. Indexes are below UINT32_MAX.
template <typename Outcome>
class SharedTextCache {
public:
    explicit SharedTextCache(std::size_t limit) : limit_(limit) {}

    const Outcome* find(std::uint32_t index) const {
        if (keys_.empty()) return nullptr;
        for (std::size_t slot = slotOf(index);; slot = (slot + 1) & (keys_.size() - 1)) {
            if (keys_[slot] == 0) return nullptr;
            if (keys_[slot] == index + 1) return &outcomes_[slot];
        }
    }

    // Keeps the outcome of a string not yet held, while there is room; whether it is held.
    bool insert(std::uint32_t index, const Outcome& outcome) {
        if (size_ >= limit_) return false;
        // At most half full.
        if (2 * (size_ + 1) > keys_.size()) grow();
        std::size_t slot = slotOf(index);
        while (keys_[slot] != 0) {
            if (keys_[slot] == index + 1) return true;
            slot = (slot + 1) & (keys_.size() - 1);
        }
        keys_[slot] = index + 1;
        outcomes_[slot] = outcome;
        ++size_;
        return true;
    }

private:
    std::size_t slotOf(std::uint32_t index) const {
        // Fibonacci hashing: nearby indexes land apart.
        return static_cast<std::size_t>((std::uint64_t{index} * 0x9E3779B97F4A7C15ULL) >> 32) & (keys_.size() - 1);
    }

    void grow() {
        std::vector<std::uint32_t> keys(keys_.empty() ? 16 : 2 * keys_.size(), 0);
        std::vector<Outcome> outcomes(keys.size());
        std::swap(keys, keys_);
        std::swap(outcomes, outcomes_);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (keys[k] == 0) continue;
            std::size_t slot = slotOf(keys[k] - 1);
            while (keys_[slot] != 0) slot = (slot + 1) & (keys_.size() - 1);
            keys_[slot] = keys[k];
            outcomes_[slot] = std::move(outcomes[k]);
        }
    }

    std::size_t limit_;
    std::size_t size_ = 0;
    std::vector<std::uint32_t> keys_; // the index plus one; 0 for a free slot; a power of two long
    std::vector<Outcome> outcomes_;
};

} // namespace Corvalen::CleanAnalyzer
