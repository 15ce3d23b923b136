#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

namespace Corvalen {

// Where each old row (or column) number of a sheet goes. Indices are 1-based; the map knows
// nothing of the sheet limits, so a caller that writes a new index checks them itself.
struct AxisMap {
    // The old indices that survive, ascending without repeats; the entry at position p becomes base + p.
    struct Kept {
        // Shared by the copies of a map: a split's maps are as long as its groups.
        std::shared_ptr<const std::vector<std::int64_t>> sorted;
        std::int64_t base = 1;
        // Where the last index mapped was found: a sheet asks for its rows in order, and a
        // row's formulas for that row again.
        mutable std::size_t last = 0;
    };
    // Explicit old-to-new pairs; an index that is not a key does not survive.
    struct Table {
        std::unordered_map<std::int64_t, std::int64_t> pairs;
    };
    // The removed old indices, ascending without repeats; the rest move up past them.
    struct Deleted {
        std::vector<std::int64_t> sorted;
    };
    // Indices from `from` on survive and move by `delta`; those below `from` do not.
    struct Offset {
        std::int64_t delta = 0;
        std::int64_t from = 1;
    };
    struct Identity {};
    using Storage = std::variant<Kept, Table, Deleted, Offset, Identity>;

    struct Span {
        std::int64_t lo = 0;
        std::int64_t hi = 0;
        bool operator==(const Span&) const = default;
    };

    Storage storage = Identity{};

    static AxisMap kept(std::vector<std::int64_t> sorted, std::int64_t base);
    static AxisMap table(std::unordered_map<std::int64_t, std::int64_t> pairs);
    static AxisMap deleted(std::vector<std::int64_t> sorted);
    static AxisMap offset(std::int64_t delta, std::int64_t from);
    static AxisMap identity() { return AxisMap{}; }

    std::optional<std::int64_t> map(std::int64_t i) const;
    // The new index of i or of the nearest surviving index after it.
    std::optional<std::int64_t> mapNearest(std::int64_t i) const;
    // The new span covering the surviving indices of lo...hi (lo <= hi).
    std::optional<Span> mapSpan(std::int64_t lo, std::int64_t hi) const;
    // Like mapSpan, but a kept map requires the whole span to survive unbroken.
    std::optional<Span> mapSpanStrict(std::int64_t lo, std::int64_t hi) const;
    // How many of the old indices 1...n survive.
    std::int64_t survivingCount(std::int64_t n) const;

    bool isKept() const { return std::holds_alternative<Kept>(storage); }
    bool isKeptTableOrOffset() const {
        return isKept() || std::holds_alternative<Table>(storage) || std::holds_alternative<Offset>(storage);
    }
    bool isIdentity() const { return std::holds_alternative<Identity>(storage); }
};

} // namespace Corvalen
