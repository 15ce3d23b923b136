/*
 * Answers each AxisMap query by visiting the active storage alternative, so kept lists, explicit
 * tables, deleted lists, offsets and identity each map indices their own way. Sorted lists are
 * searched by binary search through the below, upto and positionOf helpers. Every sum that
 * produces a new index goes through add, so an overflow yields no index rather than a wrapped one.
 * Table maps have no order to search, so they are walked index by index, and only within the
 * maxTableSpan and maxTableProbes caps. The Kept cursor `last` is the only state a query changes,
 * and it only speeds up later lookups.
 */
#include "sheet/AxisMap.h"

#include <algorithm>
#include <cassert>

namespace Corvalen {

namespace {

// A table map is never walked for more indices than these.
constexpr std::int64_t maxTableSpan = 20'000;
// survivingCount on a table checks no index above this, so keys past it are never counted.
constexpr std::int64_t maxTableProbes = 100'000;

using List = std::vector<std::int64_t>;

// Entries smaller than x.
std::int64_t below(const List& list, std::int64_t x) {
    // Because the list ascends without repeats, this count is also the position x would take: for
    // {2,5,9}, below(5) is 1 and below(6) is 2.
    return std::lower_bound(list.begin(), list.end(), x) - list.begin();
}

// Entries smaller than or equal to x.
std::int64_t upto(const List& list, std::int64_t x) {
    // For {2,5,9}, upto(5) is 2 and upto(1) is 0; mapSpan pairs it with below to find the entries
    // inside lo...hi.
    return std::upper_bound(list.begin(), list.end(), x) - list.begin();
}

// Position of x in the list, or absent.
std::optional<std::int64_t> positionOf(const List& list, std::int64_t x) {
    const auto it = std::lower_bound(list.begin(), list.end(), x);
    if (it == list.end() || *it != x) return std::nullopt;
    return it - list.begin();
}

// Maps are built by tools but also from test documents; an overflowing sum is no index.
std::optional<std::int64_t> add(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    // The GCC/Clang builtin reports whether the exact sum fits in 64 bits, leaving sum set to the
    // wrapped value when it does not.
    if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
    return sum;
}

// A span exists only when both of its ends mapped without overflow.
std::optional<AxisMap::Span> span(std::optional<std::int64_t> lo, std::optional<std::int64_t> hi) {
    if (!lo || !hi) return std::nullopt;
    return AxisMap::Span{*lo, *hi};
}

// Called only from asserts, so it is marked maybe_unused for builds where asserts compile away.
[[maybe_unused]] bool ascendingWithoutRepeats(const List& list) {
    return std::adjacent_find(list.begin(), list.end(), [](auto a, auto b) { return a >= b; }) == list.end();
}

// Merges several lambdas into one overloaded callable so std::visit picks the one for the active
// alternative; the deduction guide lets Visitor{...} be written without template arguments.
template <class... F>
struct Visitor : F... {
    using F::operator()...;
};
template <class... F>
Visitor(F...) -> Visitor<F...>;

} // namespace

// The list is moved into a shared const vector, so copies of the map share one list rather than
// each holding its own.
AxisMap AxisMap::kept(std::vector<std::int64_t> sorted, std::int64_t base) {
    assert(ascendingWithoutRepeats(sorted));
    return AxisMap{Kept{std::make_shared<const List>(std::move(sorted)), base}};
}

AxisMap AxisMap::table(std::unordered_map<std::int64_t, std::int64_t> pairs) { return AxisMap{Table{std::move(pairs)}}; }

AxisMap AxisMap::deleted(std::vector<std::int64_t> sorted) {
    assert(ascendingWithoutRepeats(sorted));
    return AxisMap{Deleted{std::move(sorted)}};
}

AxisMap AxisMap::offset(std::int64_t delta, std::int64_t from) { return AxisMap{Offset{delta, from}}; }

std::optional<std::int64_t> AxisMap::map(std::int64_t i) const {
    return std::visit(
        Visitor{
            [&](const Kept& k) -> std::optional<std::int64_t> {
                const std::size_t n = k.sorted->size();
                // The remembered position and the one after it are tried first: with {3,7,8},
                // mapping 7 sets last to 1, and mapping 8 next finds it at position 2 without a
                // binary search.
                for (std::size_t p = k.last; p < n && p <= k.last + 1; ++p)
                    if ((*k.sorted)[p] == i) {
                        // last is mutable so this const query can move it; the entry at position p
                        // maps to base + p.
                        k.last = p;
                        return add(k.base, static_cast<std::int64_t>(p));
                    }
                // Otherwise a binary search; a miss leaves the cursor where it was.
                const auto p = positionOf(*k.sorted, i);
                if (p) k.last = static_cast<std::size_t>(*p);
                return p ? add(k.base, *p) : std::nullopt;
            },
            [&](const Table& t) -> std::optional<std::int64_t> {
                const auto it = t.pairs.find(i);
                if (it == t.pairs.end()) return std::nullopt;
                return it->second;
            },
            [&](const Deleted& d) -> std::optional<std::int64_t> {
                // With {3,5} deleted, 3 does not survive, and 6 has two deleted indices below it,
                // so it maps to 4.
                if (positionOf(d.sorted, i)) return std::nullopt;
                return i - below(d.sorted, i);
            },
            [&](const Offset& o) -> std::optional<std::int64_t> {
                if (i < o.from) return std::nullopt;
                return add(i, o.delta);
            },
            [&](const Identity&) -> std::optional<std::int64_t> { return i; },
        },
        storage);
}

std::optional<std::int64_t> AxisMap::mapNearest(std::int64_t i) const {
    return std::visit(
        Visitor{
            [&](const Kept& k) -> std::optional<std::int64_t> {
                // below gives the position of the first kept entry at or after i, clamped to the
                // last entry: with {2,5,9} and base 1, i=6 gives position 2 and so 3, and i=20 is
                // clamped to position 2 as well.
                if (k.sorted->empty()) return std::nullopt;
                const std::int64_t count = static_cast<std::int64_t>(k.sorted->size());
                return add(k.base, std::min(below(*k.sorted, i), count - 1));
            },
            [&](const Table&) { return map(i); },
            [&](const Deleted& d) -> std::optional<std::int64_t> {
                // A deleted i lands where the next survivor does: with {3,5}, i=3 gives 3, which
                // is where 4 maps; the result is never below 1.
                return std::max<std::int64_t>(1, i - below(d.sorted, i));
            },
            [&](const Offset& o) -> std::optional<std::int64_t> { return add(std::max(i, o.from), o.delta); },
            [&](const Identity&) -> std::optional<std::int64_t> { return i; },
        },
        storage);
}

std::optional<AxisMap::Span> AxisMap::mapSpan(std::int64_t lo, std::int64_t hi) const {
    return std::visit(
        Visitor{
            [&](const Kept& k) -> std::optional<Span> {
                if (k.sorted->empty()) return std::nullopt;
                // a is the position of the first entry at or after lo, and b is one past the last
                // entry at or before hi: with {2,5,9}, lo=3 and hi=9 give a=1 and b=3, so the span
                // is base+1...base+2.
                const std::int64_t a = below(*k.sorted, lo), b = upto(*k.sorted, hi);
                if (a >= b) return std::nullopt;
                return span(add(k.base, a), add(k.base, b - 1));
            },
            [&](const Table& t) -> std::optional<Span> {
                // Checked before any lookup: wide spans are never walked.
                if (hi - lo > maxTableSpan - 1 || t.pairs.empty()) return std::nullopt;
                // The span must start at a key, and each following index must map to one more than
                // the one before it, so only a run that lands on consecutive new indices gives a
                // span.
                const auto first = t.pairs.find(lo);
                if (first == t.pairs.end()) return std::nullopt;
                std::int64_t previous = first->second;
                for (std::int64_t i = lo + 1; i <= hi; ++i) {
                    const auto it = t.pairs.find(i);
                    const auto expected = add(previous, 1);
                    if (it == t.pairs.end() || !expected || it->second != *expected) return std::nullopt;
                    previous = it->second;
                }
                return Span{first->second, previous};
            },
            [&](const Deleted& d) -> std::optional<Span> {
                // a counts the deleted indices below lo and e those up to hi; when they cover all
                // hi-lo+1 indices, nothing survives. With {3,5}, span 3...6 gives a=0 and e=2, so
                // the new span is 3...4.
                const std::int64_t a = below(d.sorted, lo), e = upto(d.sorted, hi);
                if (e - a >= hi - lo + 1) return std::nullopt;
                return Span{lo - a, hi - e};
            },
            [&](const Offset& o) -> std::optional<Span> {
                // A span lying wholly below from has no survivors; otherwise it is clipped at from
                // before it is shifted.
                if (hi < o.from) return std::nullopt;
                return span(add(std::max(lo, o.from), o.delta), add(hi, o.delta));
            },
            [&](const Identity&) -> std::optional<Span> { return Span{lo, hi}; },
        },
        storage);
}

std::optional<AxisMap::Span> AxisMap::mapSpanStrict(std::int64_t lo, std::int64_t hi) const {
    // For kept maps, both ends must be kept and their positions must lie as far apart as the
    // indices do, which means every index between them is kept. With {2,3,4,7}, 2...4 passes
    // (positions 0 and 2), but 3...7 fails (positions 1 and 3 for indices four apart).
    const auto* k = std::get_if<Kept>(&storage);
    if (!k) return mapSpan(lo, hi);
    if (k->sorted->empty()) return std::nullopt;
    const auto p = positionOf(*k->sorted, lo), q = positionOf(*k->sorted, hi);
    if (!p || !q || *q - *p != hi - lo) return std::nullopt;
    return span(add(k->base, *p), add(k->base, *q));
}

std::int64_t AxisMap::survivingCount(std::int64_t n) const {
    return std::visit(
        Visitor{
            [&](const Kept& k) -> std::int64_t { return upto(*k.sorted, n); },
            [&](const Table& t) -> std::int64_t {
                // Looks up each index from 1 to min(n, maxTableProbes) one at a time.
                if (n < 1) return 0;
                std::int64_t count = 0;
                const std::int64_t last = std::min(n, maxTableProbes);
                for (std::int64_t i = 1; i <= last; ++i) count += t.pairs.count(i) ? 1 : 0;
                return count;
            },
            [&](const Deleted& d) -> std::int64_t { return n - upto(d.sorted, n); },
            [&](const Offset& o) -> std::int64_t {
                // Only indices 1...n are counted, so a `from` below 1 counts as 1.
                const std::int64_t from = std::max<std::int64_t>(o.from, 1);
                // For example, from=3 and n=10 count 8 surviving indices.
                return n < from ? 0 : n - from + 1;
            },
            [&](const Identity&) -> std::int64_t { return n; },
        },
        storage);
}

} // namespace Corvalen
