#pragma once

// Collects the cells of a worksheet through the engine's own sheet reader, counting those that
// came whole from the parser's fast path. Header only, so fuzz targets can use it too.

#include "package/XEvent.h"
#include "package/Cell.h"
#include "sheet/SheetPartReader.h"

#include <vector>

namespace Corvalen::TestSupport {

class SheetCellCollector {
public:
    SheetCellCollector() : reader_(callbacks_) { callbacks_.cell = collect_; }
    SheetCellCollector(const SheetCellCollector&) = delete;
    SheetCellCollector& operator=(const SheetCellCollector&) = delete;

    void operator()(const XEvent& event) {
        if (event.kind == XEvent::Kind::cell) ++fastCells;
        reader_(event);
    }
    XMLPushParser::SkipSignal& skipSignal() { return reader_.skipSignal; }

    std::vector<Cell> cells;
    int fastCells = 0;

private:
    struct Collect {
        SheetCellCollector* self;
        void operator()(Cell& cell) const { self->cells.push_back(cell); }
    };
    Collect collect_{this};
    SheetPartCallbacks callbacks_;
    SheetPartReader reader_;
};

// What a collector gathered, as a value.
struct CollectedCells {
    std::vector<Cell> cells;
    int fastCells = 0;
};

} // namespace Corvalen::TestSupport
