#pragma once

#include "package/XEvent.h"
#include "CellDescription.h"
#include "sheet/Cell.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Corvalen::TestSupport {

// Collects the cells of a worksheet from parser events the way the sheet readers
// do: a cell event is taken as it is (placed by position when it has no r), and an
// ordinary c element is built from its events by the reading rules of the cell
// builder. Both kinds of input thus end up as comparable cells.
class SheetCellReader {
public:
    void operator()(const XEvent& event);

    std::vector<Cell> cells;
    int fastCells = 0; // how many came as cell events

private:
    struct Builder;
    void place(Cell cell);

    int depth_ = 0;
    std::int64_t row_ = 0;
    std::int64_t nextCol_ = 1;
    std::shared_ptr<Builder> builder_;
};

} // namespace Corvalen::TestSupport
