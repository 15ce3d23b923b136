/*
 * Maps a cell range through the row and column axis maps, giving nothing when either axis drops it
 * entirely.
 */
#include "sheet/GridMap.h"

namespace Corvalen {

std::optional<CellRange> GridMap::mapRange(const CellRange& range) const {
    const auto r = rows.mapSpan(range.r1, range.r2);
    if (!r) return std::nullopt;
    const auto c = cols.mapSpan(range.c1, range.c2);
    if (!c) return std::nullopt;
    return CellRange(r->lo, c->lo, r->hi, c->hi);
}

} // namespace Corvalen
