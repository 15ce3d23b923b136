#pragma once
// How the groups of one planned sheet are written: the row budget of a batch and the batches.
#include <cstdint>
#include <span>
#include <vector>

namespace Corvalen {

struct SplitBatch {
    std::size_t first = 0; // group numbers first ..< end, in plan order
    std::size_t end = 0;
    bool direct = false; // one group too large for the budget: written by the streamed sheet copy

    friend bool operator==(const SplitBatch&, const SplitBatch&) = default;
};

inline constexpr std::size_t maxOutputsPerBatch = 100;

// The most data rows one batch may hold in memory, for a sheet `widestColumn` columns wide:
// about 2.5 million cells.
std::int64_t splitRowBudget(std::int64_t widestColumn);

// Groups in plan order, at most 100 a batch, together at most `budget` rows (a batch always takes
// its first group).
std::vector<SplitBatch> splitBatches(std::span<const std::int64_t> counts, std::int64_t budget);

} // namespace Corvalen
