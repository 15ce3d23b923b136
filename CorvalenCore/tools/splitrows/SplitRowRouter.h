#pragma once
// The handler of one routing pass of Split by rows: the source sheet streams once through it, and
// it hands every event to the sheet transformers of the outputs that need it. Outside the rows
// every output gets everything; a header row goes to all of them, a data row to the output of its
// group only, and a row of no output of this batch is skipped inside the parser.
#include "package/FunctionRef.h"
#include "package/XAttr.h"
#include "package/XEvent.h"
#include "package/XMLPushParser.h"
#include "sheet/SheetTransformer.h"
#include "tools/splitrows/SplitPlan.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Corvalen {

class SplitRowRouter {
public:
    // `outputs` holds the batch's transformers in group order; `outputOfGroup` gives, for every
    // group of the plan, its position in `outputs` or -1. `every4096Rows` is called with the rows
    // seen so far whenever that count is a multiple of 4,096 and may throw to end the pass.
    SplitRowRouter(const SplitPlan& plan, std::span<SheetTransformer* const> outputs,
                   std::span<const std::int32_t> outputOfGroup, FunctionRef<void(std::int64_t)> every4096Rows);
    SplitRowRouter(const SplitRowRouter&) = delete;
    SplitRowRouter& operator=(const SplitRowRouter&) = delete;

    void operator()(const XEvent& event) { handle(event); }
    void handle(const XEvent& event);

    XMLPushParser::SkipSignal skipSignal;
    // Called, when set, with the position in `outputs` of each output that received a row, once
    // the row's end was handed on.
    FunctionRef<void(std::size_t)> rowWritten;
    std::int64_t rowsSeen() const { return rowsSeen_; }

    // The number of a row element as the planning pass gives it: its "r" attribute when that is a
    // decimal integer, else the previous row's number + 1.
    static std::int64_t rowNumber(std::span<const XAttr> attrs, std::int64_t previous, bool& rUsable);

private:
    void startRow(const XEvent& event);
    void forwardAll(const XEvent& event);
    void forwardTargets(const XEvent& event);
    bool isHeaderRow(std::int64_t row) const;
    std::optional<std::int32_t> groupOf(std::int64_t row);

    const SplitPlan& plan_;
    std::span<SheetTransformer* const> outputs_;
    std::span<const std::int32_t> outputOfGroup_;
    FunctionRef<void(std::int64_t)> every4096Rows_;
    std::vector<std::int64_t> headerRows_; // sorted

    std::int64_t depth_ = 0;
    bool inSheetData_ = false;
    bool inRow_ = false;
    bool allTargets_ = false;  // the current row goes to every output
    SheetTransformer* target_ = nullptr; // else its one output, or none
    std::size_t targetIndex_ = 0;        // that output's position
    std::int64_t rowNumber_ = 0;
    std::int64_t rowsSeen_ = 0;
    std::size_t cursor_ = 0; // where the last data row was found in plan.dataRows
    std::vector<XAttr> rowAttrs_; // a row's attributes with its number put right; reused
};

} // namespace Corvalen
