#pragma once

#include "workbook/A1.h"
#include "sheet/AxisMap.h"

#include <optional>

namespace Corvalen {

// How the rows and the columns of one sheet move.
struct GridMap {
    AxisMap rows;
    AxisMap cols;

    bool isIdentity() const { return rows.isIdentity() && cols.isIdentity(); }

    // The range through AxisMap::mapSpan of its rows and of its columns, normalized; absent when
    // no row or no column of it survives.
    std::optional<CellRange> mapRange(const CellRange& range) const;
};

} // namespace Corvalen
