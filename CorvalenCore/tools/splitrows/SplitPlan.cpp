/*
 * Builds the split plan of one sheet in a single streamed pass and answers lookups on it.
 * buildSplitPlan checks the mode, sets up a SplitPlanner, sizes the row lists from the sheet's
 * dimension, and passes the parser's row-start, cell and row-end callbacks to the planner. The
 * planner treats rows up to headerRows as header rows. It gives each data row with content a
 * group, either by the split column's case-insensitive key text or by position in blocks of
 * rowsPerFile, and counts each shared string's first use per group. Afterwards rows are sorted
 * when they came out of order, and every-N groups get padded part names.
 */
#include "tools/splitrows/SplitPlan.h"

#include "base/CorvalenError.h"
#include "platform/HugePages.h"
#include "platform/UnicodeText.h"
#include "sheet/SheetGrid.h"
#include "sheet/SheetPartReader.h"
#include "text/TextParsing.h"
#include "workbook/WorkbookInspection.h"

#include <algorithm>
#include <numeric>

namespace Corvalen {

std::optional<std::int32_t> SplitPlan::groupOfRow(std::int64_t row) const {
    // Relies on dataRows being ascending, which buildSplitPlan ensures; a row that is no data row,
    // such as a header row or an empty row, gives nullopt.
    const auto it = std::lower_bound(dataRows.begin(), dataRows.end(), row,
                                     [](std::int32_t entry, std::int64_t wanted) { return entry < wanted; });
    if (it == dataRows.end() || *it != row) return std::nullopt;
    return dataGroup[static_cast<std::size_t>(it - dataRows.begin())];
}

std::vector<std::vector<std::int32_t>> SplitPlan::rowsByGroup() const {
    std::vector<std::vector<std::int32_t>> rows(names.size());
    // Each group's list is reserved from its count; both bounds guard against counts shorter than
    // names.
    for (std::size_t g = 0; g < rows.size() && g < counts.size(); ++g) rows[g].reserve(static_cast<std::size_t>(counts[g]));
    // dataGroup runs parallel to dataRows, and each list stays ascending because dataRows is.
    for (std::size_t p = 0; p < dataRows.size(); ++p) rows[static_cast<std::size_t>(dataGroup[p])].push_back(dataRows[p]);
    return rows;
}

std::string splitFileBase(const std::filesystem::path& input, const std::string& groupName) {
    // Example: input "Sales.xlsx" with group "East" gives "Sales - East".
    return input.filename().stem().string() + " - " + groupName;
}

std::vector<std::string> everyRowsGroupNames(std::size_t groups) {
    // Width is the digit count of the number of groups: 12 groups give width 2 and "part 01"
    // through "part 12"; 9 groups give "part 1" through "part 9".
    const std::size_t width = std::to_string(groups).size();
    std::vector<std::string> names;
    names.reserve(groups);
    for (std::size_t k = 1; k <= groups; ++k) {
        std::string number = std::to_string(k);
        names.push_back("part " + std::string(width - std::min(width, number.size()), '0') + number);
    }
    return names;
}

SplitPlanner::SplitPlanner(SplitPlan& plan, Setup setup)
    : plan_(plan), setup_(setup), column_(setup.options->mode.column()), rowsPerFile_(setup.options->mode.rowsPerFile()) {
    // One flag per table entry, so each shared string counts as new once in the whole sheet.
    if (setup_.sharedStrings) stringSeen_.assign(setup_.sharedStrings->size(), false);
    // The per-string group cache exists only when splitting by column; reserve comes before advise
    // so the advised buffer is the final one, and assign to that same size fills it without
    // reallocating.
    if (setup_.sharedStrings && column_ > 0) {
        // One entry per source string, met at random: on huge pages where it is that large.
        groupOfString_.reserve(setup_.sharedStrings->size());
        HugePages::advise(groupOfString_.data(), groupOfString_.capacity() * sizeof(std::int32_t));
        groupOfString_.assign(setup_.sharedStrings->size(), -1);
    }
}

bool SplitPlanner::beginRow(std::int64_t row, bool) {
    // The cap applies only past the header rows, so header rows are always read. Cancelled serves
    // as the stop signal, and stopped_ lets buildSplitPlan tell it apart from a real cancel.
    // sampledAfterRow is the row that was not read.
    if (setup_.rowCap && dataRowCount_ >= *setup_.rowCap && row > setup_.options->headerRows) {
        plan_.sampledAfterRow = row;
        stopped_ = true;
        throw CorvalenError::cancelled();
    }
    rowHasCells_ = false;
    rowHasContent_ = false;
    keyText_.clear();
    keyString_.reset();
    rowNewStrings_ = 0;
    return true;
}

void SplitPlanner::noteCell(const Cell& cell) {
    rowHasCells_ = true;
    // Content means a value, a formula or inline text; a row of styled empty cells has cells but
    // no content.
    if (cell.v.has_value() || (cell.ext && (cell.ext->formula || cell.ext->inlineRaw))) rowHasContent_ = true;
    if (cell.col() > plan_.maxCol) plan_.maxCol = cell.col();
    std::optional<std::size_t> shared;
    // Only cells of the shared type not marked newString index the table, looked up against its
    // size.
    if (cell.tcode == Cell::typeShared && !(cell.ext && cell.ext->newString))
        shared = cell.sharedStringIndex(stringSeen_.size());
    // A string's first use in the sheet is counted for this row; endRow adds the count to the
    // header total or to the row's group.
    if (shared && !stringSeen_[*shared]) {
        stringSeen_[*shared] = true;
        ++rowNewStrings_;
    }
    // For the key cell, the shared index is kept, and the text is built only when that string has
    // no cached group yet, so repeated keys skip formatting.
    if (column_ > 0 && cell.col() == column_) {
        keyString_ = shared;
        if (!shared || groupOfString_[*shared] < 0)
            keyText_ = keyText(cell, *setup_.sharedStrings, setup_.dateKinds, setup_.date1904);
    }
}

std::string SplitPlanner::keyText(const Cell& cell, const SharedStringList& sst, std::span<const NumFmt::DateKind> dateKinds,
                                  bool date1904) {
    const CellValue value = cell.value(sst);
    switch (value.kind()) {
    case CellValue::Kind::number: {
        const double x = value.numberValue();
        const bool plainType = cell.tcode == Cell::typeNone || cell.tcode == Cell::typeNumber;
        // Only plain numeric cells use their style's date kind, so a date key groups by its text,
        // not by its serial number. A failed date format, or a negative duration, falls through to
        // numberText.
        if (plainType && cell.style() >= 0 && static_cast<std::size_t>(cell.style()) < dateKinds.size()) {
            switch (dateKinds[static_cast<std::size_t>(cell.style())]) {
            case NumFmt::DateKind::date:
                if (auto text = TextParsing::formatSerial(date1904, false, x)) return std::move(*text);
                break;
            case NumFmt::DateKind::time:
                if (auto text = TextParsing::formatSerial(date1904, true, x)) return std::move(*text);
                break;
            case NumFmt::DateKind::duration:
                if (x >= 0) return TextParsing::formatDuration(x);
                break;
            default: break;
            }
        }
        return Cell::numberText(x);
    }
    // Booleans give TRUE or FALSE, and strings and errors give their text. Empty gives "", which
    // later takes the blank label.
    case CellValue::Kind::boolean: return value.boolValue() ? "TRUE" : "FALSE";
    case CellValue::Kind::string:
    case CellValue::Kind::error: return value.textValue();
    case CellValue::Kind::empty: break;
    }
    return {};
}

void SplitPlanner::endRow(std::int64_t row) {
    // A row with no cell elements is ignored entirely, even inside the header range.
    if (!rowHasCells_) return;
    // Header rows need cells but not content.
    if (row <= setup_.options->headerRows) {
        plan_.headerRows.push_back(row);
        plan_.headerStrings += rowNewStrings_;
        return;
    }
    // A data row without content gets no group and is left out of dataRows.
    if (!rowHasContent_) return;
    const std::int32_t group = column_ > 0 ? groupByColumn() : groupEveryRows();
    ++plan_.counts[static_cast<std::size_t>(group)];
    plan_.newStrings[static_cast<std::size_t>(group)] += rowNewStrings_;
    plan_.dataRows.push_back(static_cast<std::int32_t>(row));
    plan_.dataGroup.push_back(group);
    ++dataRowCount_;
}

std::int32_t SplitPlanner::groupByColumn() {
    // A key that is not a shared string goes through its text every time; a shared-string key
    // caches its group by index.
    if (!keyString_) return groupOfKeyText();
    std::int32_t& group = groupOfString_[*keyString_];
    if (group < 0) group = groupOfKeyText();
    return group;
}

std::int32_t SplitPlanner::groupOfKeyText() {
    // Keys compare case-insensitively after space normalization: "EAST" and "east" share one
    // group, which is named by the first text met.
    std::string name = TextParsing::normalizeSpaces(std::move(keyText_), true);
    keyText_.clear();
    std::string key = UnicodeText::caseInsensitiveKey(name);
    if (const auto found = keyIndex_.find(key); found != keyIndex_.end()) return found->second;
    const std::int64_t groups = static_cast<std::int64_t>(plan_.names.size());
    // The limit is checked only when a new key appears, so keys already known keep working. For
    // example, with maxGroups 100 the 101st distinct key throws.
    if (groups >= setup_.options->maxGroups) {
        const std::string m = std::to_string(setup_.options->maxGroups);
        throw CorvalenError::invalidOptions("Splitting by this column would create more than " + m +
                                            " files (the limit is " + m + "). Pick another column or raise the limit.");
    }
    const auto group = static_cast<std::int32_t>(groups);
    keyIndex_.emplace(std::move(key), group);
    // A blank key text gets the configured blankLabel as its group name.
    plan_.names.push_back(name.empty() ? setup_.options->blankLabel : std::move(name));
    plan_.counts.push_back(0);
    plan_.newStrings.push_back(0);
    return group;
}

std::int32_t SplitPlanner::groupEveryRows() {
    // dataRowCount_ counts the data rows before this one. With rowsPerFile 1000, data rows 1 to
    // 1000 get group 0 and the 1001st gets group 1. The group grows by at most one per row, so
    // each new group is exactly names.size().
    const std::int64_t group = dataRowCount_ / rowsPerFile_;
    if (group >= setup_.options->maxGroups) {
        const std::string m = std::to_string(setup_.options->maxGroups);
        throw CorvalenError::invalidOptions("Splitting every " + std::to_string(rowsPerFile_) +
                                            " rows would create more than " + m + " files (the limit is " + m + ").");
    }
    if (group == static_cast<std::int64_t>(plan_.names.size())) {
        // The name stays empty here; buildSplitPlan fills every name once the group count is
        // final.
        plan_.names.emplace_back();
        plan_.counts.push_back(0);
        plan_.newStrings.push_back(0);
    }
    return static_cast<std::int32_t>(group);
}

void SplitPlanner::recordMaster(std::string_view si, std::int64_t row, std::int64_t col, std::string_view text) {
    // A later master with the same si replaces the earlier one.
    plan_.masters[std::string(si)] = SharedMaster{row, col, std::string(text)};
}

namespace {

// The data rows the sheet's dimension promises, for sizing the row lists once. A dimension is the
// file's word only: one larger than its part could hold in rows sizes nothing.
std::size_t expectedDataRows(const SourceWorkbook& workbook, const SheetRef& sheet, std::optional<std::int64_t> rowCap) {
    // A row takes at least 16 bytes of the part. A dimension of A1:Z1000000 on a 1 MB entry would
    // need 16 MB, so it reserves nothing.
    constexpr std::int64_t leastRowBytes = 16;
    const ZipArchive::Entry* entry = workbook.package().zip().entry(sheet.part);
    const auto ref = WorkbookInspection::scanDimension(workbook.package(), sheet.part);
    const auto range = ref ? A1::parseRange(*ref) : std::nullopt;
    if (!entry || !range) return 0;
    // The count includes header rows and is then limited by the cap.
    std::int64_t rows = range->r2 - range->r1 + 1;
    if (rowCap) rows = std::min(rows, *rowCap);
    if (rows < 1 || static_cast<std::uint64_t>(rows * leastRowBytes) > entry->size) return 0;
    return static_cast<std::size_t>(rows);
}

} // namespace

SplitPlan buildSplitPlan(const SourceWorkbook& workbook, const SheetRef& sheet, const SplitRowsOptions& options,
                         std::int64_t rowLimit, bool readAll, bool keepMasters, FunctionRef<bool()> isCancelled) {
    SplitPlan plan;
    const SharedStringList& sst = workbook.sharedStrings();
    const std::vector<NumFmt::DateKind> dateKinds = workbook.styles()->dateKinds(isCancelled);
    // Reading the styles' date kinds can take time, so cancellation is checked before any option
    // check or pass.
    if (isCancelled && isCancelled()) throw CorvalenError::cancelled();
    if (options.mode.isEveryRows() && options.mode.value < 1)
        throw CorvalenError::invalidOptions("Rows per file must be at least 1.");
    if (options.mode.isByColumn() && options.mode.value < 1)
        throw CorvalenError::invalidOptions("Choose the column to split by.");

    SplitPlanner::Setup setup;
    setup.options = &options;
    // Without readAll, a negative rowLimit reads as 0. With readAll there is no cap at all.
    if (!readAll) setup.rowCap = std::max<std::int64_t>(0, rowLimit);
    setup.sharedStrings = &sst;
    setup.dateKinds = dateKinds;
    setup.date1904 = workbook.date1904();
    SplitPlanner planner(plan, setup);
    const std::size_t expected = expectedDataRows(workbook, sheet, setup.rowCap);
    plan.dataRows.reserve(expected);
    plan.dataGroup.reserve(expected);
    // Lists of millions of rows are written once each: a fault per 2 MiB, not per page.
    HugePages::advise(plan.dataRows.data(), plan.dataRows.capacity() * sizeof(std::int32_t));
    HugePages::advise(plan.dataGroup.data(), plan.dataGroup.capacity() * sizeof(std::int32_t));

    auto rowStart = [&](std::int64_t row, bool hidden) { return planner.beginRow(row, hidden); };
    auto cell = [&](const Cell& c) { planner.noteCell(c); };
    auto rowEnd = [&](std::int64_t row) { planner.endRow(row); };
    auto master = [&](std::string_view si, std::int64_t row, std::int64_t col, std::string_view text) {
        planner.recordMaster(si, row, col, text);
    };
    SheetPartCallbacks callbacks;
    callbacks.rowStart = rowStart;
    callbacks.cellView = cell;
    callbacks.rowEnd = rowEnd;
    // Masters are gathered only when asked for.
    if (keepMasters) callbacks.sharedMaster = master;
    try {
        SheetGrid::parsePart(workbook, sheet, isCancelled, callbacks);
    } catch (const CorvalenError& error) {
        // Only the planner's own stop is swallowed; a real cancel and every other error propagate.
        if (!(planner.stopped() && error.kind() == CorvalenError::Kind::cancelled)) throw;
    }

    // The search finds any pair that is not strictly ascending, whether out of order or repeated.
    // The stable sort of positions keeps repeated rows in reading order and moves dataGroup along
    // with dataRows.
    if (std::adjacent_find(plan.dataRows.begin(), plan.dataRows.end(), std::greater_equal<>()) != plan.dataRows.end()) {
        std::vector<std::size_t> order(plan.dataRows.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return plan.rowOrder(a, b); });
        std::vector<std::int32_t> rows(order.size()), groups(order.size());
        for (std::size_t p = 0; p < order.size(); ++p) {
            rows[p] = plan.dataRows[order[p]];
            groups[p] = plan.dataGroup[order[p]];
        }
        plan.dataRows = std::move(rows);
        plan.dataGroup = std::move(groups);
    }
    // Every-N names are set from the final group count, so their padding matches it.
    if (options.mode.isEveryRows()) plan.names = everyRowsGroupNames(plan.names.size());
    return plan;
}

} // namespace Corvalen
