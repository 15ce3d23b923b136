/*
 * Routes the XML events of one sheet part to many output transformers in a second pass, following
 * the split plan. Events outside sheetData go to every output. Inside sheetData each row is
 * numbered by the rule the planning pass used. A row then goes to every output if it is a header
 * row, to its group's output if it is a data row, and otherwise nowhere. A row's cells and
 * children follow its start event's targets until its end at depth 3, and rowWritten learns which
 * outputs got the row.
 */
#include "tools/splitrows/SplitRowRouter.h"

#include "package/XMLEscaping.h"

#include <algorithm>
#include <charconv>

namespace Corvalen {

namespace {

// The callback fires each time the number of rows seen reaches a multiple of 4096.
constexpr std::int64_t pollEvery = 4096;

// The whole text must be a decimal integer: "" and "12a" give nullopt.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

SplitRowRouter::SplitRowRouter(const SplitPlan& plan, std::span<SheetTransformer* const> outputs,
                               std::span<const std::int32_t> outputOfGroup, FunctionRef<void(std::int64_t)> every4096Rows)
    : plan_(plan), outputs_(outputs), outputOfGroup_(outputOfGroup), every4096Rows_(every4096Rows),
      headerRows_(plan.headerRows) {
    // A sorted copy of the header rows, for binary search.
    std::sort(headerRows_.begin(), headerRows_.end());
}

std::int64_t SplitRowRouter::rowNumber(std::span<const XAttr> attrs, std::int64_t previous, bool& rUsable) {
    // Exactly the planning reader's rule, so that both passes give every row the same number.
    std::int64_t number = previous + 1;
    bool exact = false;
    bool otherR = false;
    for (const XAttr& a : attrs) {
        if (a.name == "r") {
            if (const auto n = decimalInteger(a.value)) {
                number = *n;
                exact = true;
            } else {
                otherR = true;
            }
        } else if (XML::localName(a.name) == "r") {
            otherR = true;
        }
    }
    // The transformer reads any attribute named r; only one it cannot misread may pass unchanged.
    rUsable = exact && !otherR;
    return number;
}

bool SplitRowRouter::isHeaderRow(std::int64_t row) const {
    return std::binary_search(headerRows_.begin(), headerRows_.end(), row);
}

std::optional<std::int32_t> SplitRowRouter::groupOf(std::int64_t row) {
    // Rows mostly come in ascending order: try the next position before searching.
    const std::vector<std::int32_t>& rows = plan_.dataRows;
    // Fast path when rows arrive in plan order; a miss falls back to binary search.
    if (cursor_ < rows.size() && rows[cursor_] == row) return plan_.dataGroup[cursor_++];
    const auto it = std::lower_bound(rows.begin(), rows.end(), row,
                                     [](std::int32_t entry, std::int64_t wanted) { return entry < wanted; });
    if (it == rows.end() || *it != row) return std::nullopt;
    // The cursor moves to the row found, so the next row hits the fast path.
    cursor_ = static_cast<std::size_t>(it - rows.begin());
    return plan_.dataGroup[cursor_++];
}

void SplitRowRouter::startRow(const XEvent& event) {
    bool rUsable = false;
    rowNumber_ = rowNumber(event.attrs, rowNumber_, rUsable);
    ++rowsSeen_;
    if (rowsSeen_ % pollEvery == 0) every4096Rows_(rowsSeen_);

    allTargets_ = false;
    target_ = nullptr;
    if (isHeaderRow(rowNumber_)) {
        allTargets_ = true;
    } else if (const auto group = groupOf(rowNumber_)) {
        const auto g = static_cast<std::size_t>(*group);
        if (g < outputOfGroup_.size() && outputOfGroup_[g] >= 0) {
            targetIndex_ = static_cast<std::size_t>(outputOfGroup_[g]);
            target_ = outputs_[targetIndex_];
        }
    }
    inRow_ = true;
    // A row with no target raises skipSignal.request and forwards nothing.
    if (!allTargets_ && !target_) {
        skipSignal.request = true;
        return;
    }
    if (rUsable) {
        forwardTargets(event);
        return;
    }
    // The r attribute is rebuilt: every attribute with local name r is dropped and r is set to the
    // computed number, so each output sees the plan's row number. rowAttrs_ is a member, so it is
    // still alive while the event is forwarded.
    rowAttrs_.clear();
    for (const XAttr& a : event.attrs)
        if (XML::localName(a.name) != "r") rowAttrs_.push_back(a);
    rowAttrs_.push_back({"r", std::to_string(rowNumber_)});
    XEvent fixed = event;
    fixed.attrs = rowAttrs_;
    forwardTargets(fixed);
}

void SplitRowRouter::forwardAll(const XEvent& event) {
    for (SheetTransformer* output : outputs_) output->handle(event);
}

void SplitRowRouter::forwardTargets(const XEvent& event) {
    if (allTargets_) forwardAll(event);
    else if (target_) target_->handle(event);
}

void SplitRowRouter::handle(const XEvent& event) {
    switch (event.kind) {
    case XEvent::Kind::start: {
        // Depth counts every start, so sheetData is met at depth 2 and its rows at depth 3.
        ++depth_;
        if (inRow_) {
            forwardTargets(event);
            return;
        }
        const std::string_view local = XML::localName(event.name);
        if (depth_ == 2 && local == "sheetData") {
            inSheetData_ = true;
        } else if (depth_ == 3 && local == "row") {
            if (inSheetData_) {
                startRow(event);
                return;
            }
            // The planning reader numbers every row element at this depth; so must the router.
            bool rUsable = false;
            rowNumber_ = rowNumber(event.attrs, rowNumber_, rUsable);
        }
        forwardAll(event);
        return;
    }
    case XEvent::Kind::end: {
        // The parser pairs an end with its start by depth, not by name; a row ends at its depth
        // whatever its end tag says, as it does for the transformers.
        if (inRow_ && depth_ == 3) {
            forwardTargets(event);
            // rowWritten gets each receiving output's index: every index for a header row, only
            // targetIndex_ for a data row.
            if (rowWritten) {
                if (allTargets_) {
                    for (std::size_t k = 0; k < outputs_.size(); ++k) rowWritten(k);
                } else if (target_) {
                    rowWritten(targetIndex_);
                }
            }
            inRow_ = false;
            allTargets_ = false;
            target_ = nullptr;
        } else if (inRow_) {
            forwardTargets(event);
        } else {
            // Leaving sheetData, so later row elements are no longer routed.
            if (depth_ == 2 && inSheetData_ && XML::localName(event.name) == "sheetData") inSheetData_ = false;
            forwardAll(event);
        }
        --depth_;
        return;
    }
    case XEvent::Kind::cell:
        // Cell events go only to the current row's targets.
        forwardTargets(event);
        return;
    case XEvent::Kind::text:
    case XEvent::Kind::other:
        if (inRow_) forwardTargets(event);
        else forwardAll(event);
        return;
    }
}

} // namespace Corvalen
