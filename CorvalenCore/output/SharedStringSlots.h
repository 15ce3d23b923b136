#pragma once
// What each source shared string became in one output, by source index. A small source table is
// held as an array; a large one as a hash table of the strings the output used so far, until they
// are so many that the array is smaller. So the outputs of a split, each using its share of a
// source table of millions of strings, do not each hold a slot for every one of them.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Corvalen {

class SharedStringSlots {
public:
    static constexpr std::int32_t none = -1;

    // Forgets every slot; the source table holds `count` strings.
    void reset(std::size_t count);
    bool isReady() const { return ready_; }

    // The slot of source index `index` (below the count), or `none`.
    std::int32_t get(std::size_t index) const;
    // Sets the slot of `index` to `slot` (not `none`).
    void set(std::size_t index, std::int32_t slot);

    // The bytes the slots take.
    std::size_t heldBytes() const;

private:
    void growTable();
    void insert(std::uint32_t key, std::int32_t slot);
    void makeDense();

    bool ready_ = false;
    std::size_t count_ = 0;
    std::vector<std::int32_t> dense_;
    // Open addressing: key is the index + 1, 0 an empty place.
    std::vector<std::pair<std::uint32_t, std::int32_t>> table_;
    std::size_t used_ = 0;
    unsigned shift_ = 0;
};

} // namespace Corvalen
