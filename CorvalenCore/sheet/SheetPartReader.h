#pragma once

#include "package/FunctionRef.h"
#include "package/XEvent.h"
#include "package/XMLPushParser.h"
#include "workbook/A1.h"
#include "package/Cell.h"
#include "sheet/CellBuilder.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Corvalen {

// What a read of a worksheet part reports; every callback is optional. rowStart, cell and rowEnd
// may throw, which ends the read.
struct SheetPartCallbacks {
    // (row number, hidden) -> false to skip the row's content. Rows numbered outside the sheet
    // are skipped without a call, and cells placed outside it are never handed on.
    FunctionRef<bool(std::int64_t, bool)> rowStart;
    // A cell with its position filled in; the callee may move from it.
    FunctionRef<void(Cell&)> cell;
    // In place of `cell`, for a callee that only reads: a fast-path cell that names its place is
    // lent as the parser holds it, without a copy, and a shared-formula child's text is then left
    // empty as the file has it.
    FunctionRef<void(const Cell&)> cellView;
    FunctionRef<void(std::int64_t)> rowEnd;
    FunctionRef<void(const CellRange&)> mergeCell;
    // (si, row, column, formula text) of each shared-formula master.
    FunctionRef<void(std::string_view, std::int64_t, std::int64_t, std::string_view)> sharedMaster;
};

// The parser handler beneath SheetGrid::parsePart: places every cell (fast-path events and cells
// built from ordinary events alike), gives shared-formula children their moved text and reports
// rows, cells and merged ranges. The parser must have the fast path on and use `skipSignal`.
class SheetPartReader {
public:
    explicit SheetPartReader(const SheetPartCallbacks& callbacks) : callbacks_(callbacks) {}
    SheetPartReader(const SheetPartReader&) = delete;
    SheetPartReader& operator=(const SheetPartReader&) = delete;

    void operator()(const XEvent& event) { handleEvent(event); }
    void handleEvent(const XEvent& event);

    XMLPushParser::SkipSignal skipSignal;

private:
    struct Master {
        std::int64_t row = 0;
        std::int64_t col = 0;
        std::string text;
    };

    void startElement(const XEvent& event);
    void endElement(const XEvent& event);
    // Places the cell and hands it on, unless its place lies outside the sheet.
    void deliverCell(Cell& cell, bool outsideGrid);
    // Hands on a fast-path cell that names its row and column, unchanged.
    void lendCell(const Cell& cell);
    void noteMaster(const Cell& cell, const CellFormula& formula);

    const SheetPartCallbacks& callbacks_;
    std::int64_t row_ = 0;
    std::int64_t nextCol_ = 1;
    std::int64_t depth_ = 0;
    std::optional<CellBuilder> builder_;
    bool rowOpen_ = false;
    bool rowSkipped_ = false;
    std::map<std::string, Master, std::less<>> masters_;
    Cell scratch_; // a fast-path cell, copied so that it can be placed and handed on
};

} // namespace Corvalen
