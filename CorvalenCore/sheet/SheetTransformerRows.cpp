/*
 * Streams worksheet rows into the output one at a time, moving rows and columns by the configured
 * grid. beginRow maps the source row and decides whether its cells can be written as they arrive.
 * addCell remaps each cell's string, date value, style and formula, then either writes the cell at
 * once or keeps it in rowCells_. endRow appends extra and tail cells, orders the buffered cells by
 * output column and writes the row. Cancellation is polled in beginRow but thrown only from
 * endRow.
 */
#include "sheet/SheetTransformer.h"

#include "package/XMLEscaping.h"
#include "sheet/FormulaRewriter.h"
#include "text/TextParsing.h"
#include "base/CorvalenError.h"
#include "workbook/StyleMap.h"
#include "workbook/StyleText.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace Corvalen {

namespace {

// The cancel callback runs once per 4096 rows, e.g. at rows 4096 and 8192.
constexpr std::int64_t cancelEvery = 4096;
constexpr std::string_view dynamicArrayFeature =
    "dynamic-array markers (formulas such as FILTER, SORT or SEQUENCE keep their results and stay array formulas)";
constexpr std::string_view richValueFeature = "in-cell pictures and other rich values (the cell shows its stored value)";

// True when the text starts with an optionally quoted application name, a '|', a topic and then
// '!'. The pattern is compiled once; a failed compile or match gives false.
bool isDDELink(std::string_view text) {
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8("^\\s*'?[A-Za-z0-9_ .\\[\\]-]+'?\\|[^!]+!"), 0, parseError, status));
        return U_SUCCESS(status) ? std::move(p) : nullptr;
    }();
    if (!pattern) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString subject = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(subject, status));
    if (U_FAILURE(status)) return false;
    const bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

std::optional<double> parseDouble(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Only text that from_chars consumes whole is accepted, so "1.5x" and "" both give nullopt.
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

// A shared-string index as the cell's text, without a string between.
void setIndexText(CellText& text, std::int64_t index) {
    // 24 bytes hold any int64 in decimal: at most 19 digits plus a sign.
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, index);
    text.assign(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// "<" + tag + the item's inside + "</" + tag + ">": a stored <si> item as an <is> element, or back.
std::string retagged(std::string_view item, std::string_view tag) {
    std::string out;
    out.reserve(item.size());
    out += '<';
    out += tag;
    // Drops the 3-char opening "<is" or "<si" and the 5-char closing tag, keeping the '>' and any
    // attributes. E.g. "<is><t>a</t></is>" (17 chars) yields "><t>a</t>", giving
    // "<si><t>a</t></si>". Both tags must be two letters long.
    out += item.substr(3, item.size() - 8);
    out += "</";
    out += tag;
    out += '>';
    return out;
}

} // namespace

void SheetTransformer::beginRow(std::span<const XAttr> attrs) {
    ++rowCounter_;
    if (rowCounter_ % cancelEvery == 0 && cfg_.cancelled && cfg_.cancelled()) cancelledFlag_ = true;

    // A row without a usable r takes the number after the previous source row, so lastRowOld_
    // advances even for skipped rows.
    std::int64_t row = lastRowOld_ + 1;
    for (const XAttr& a : attrs) {
        if (XML::localName(a.name) != "r" || a.value.empty()) continue;
        if (const auto n = StyleText::parseInteger(a.value)) row = *n;
    }
    inRow_ = true;
    rowOld_ = row;
    lastRowOld_ = row;
    nextCol_ = 1;
    rowCount_ = 0;
    rowSeen_.clear();
    rowExtras_.reset();
    if (!cfg_.extraCells.empty()) {
        if (const auto found = cfg_.extraCells.find(row)) {
            // One flag per extra-cells entry, allocated on first use; it marks the entries this
            // sheet's rows actually met.
            if (visitedExtras_.empty()) visitedExtras_.assign(cfg_.extraCells.size(), 0);
            visitedExtras_[found->first()] = 1;
            rowExtras_ = found;
        }
    }

    // A source row outside the sheet counts as past its end, whatever the map would make of it.
    const auto out = A1::isInGrid(row, 1) ? cfg_.grid.rows.map(row) : std::optional<std::int64_t>(row);
    // Rows below 1 are as impossible to write as rows past the last one.
    if (!out || *out > A1::maxRows || *out < 1) {
        // Only a row mapped past the limits counts in rowsBeyondLimit; a row the map removes is
        // skipped silently.
        skipRow_ = true;
        if (out) ++stats.rowsBeyondLimit;
        if (skipSignal) skipSignal->request = true;
        return;
    }
    rowNew_ = *out;
    skipRow_ = false;
    // Cells go straight to the writer only when nothing can be added or reordered; otherwise they
    // are buffered until endRow.
    streamRow_ = !cfg_.rowTail && colsIdentity_ && !rowExtras_ && !cancelledFlag_;
    rowStarted_ = false;
    rowAttrs_.clear();
    // r and spans are dropped, as is any prefixed attribute; s is remapped through the style map,
    // with an unparsable s read as 0.
    for (const XAttr& a : attrs) {
        const std::string_view local = XML::localName(a.name);
        if (local == "r" || local == "spans") continue;
        if (local == "s") {
            const std::int64_t index = StyleText::parseInteger(a.value).value_or(0);
            rowAttrs_.push_back({"s", std::to_string(cfg_.styleMap->xf(index))});
        } else if (a.name.find(':') == std::string::npos) {
            rowAttrs_.push_back(a);
        }
    }
}

void SheetTransformer::addCell(bool extra) {
    Cell& cell = rowCells_[rowCount_];
    // Advanced even for skipped or dropped cells, so a later cell without r still gets the next
    // source column.
    nextCol_ = cell.col() + 1;
    if (skipRow_) return;
    if (cell.col() > A1::maxColumns) { // a cell without r after XFD
        dropOutsideCell(cell);
        return;
    }
    if (rowExtras_) rowSeen_.push_back(cell.col());
    cell.rowS = static_cast<std::int32_t>(rowOld_);
    // What the source cell holds, before the hook or the value step changes it.
    const bool sourceHasValue = cell.v.has_value() || (cell.ext && (cell.ext->inlineRaw || cell.ext->newString));

    // Extra cells bypass the hook; a false from the hook drops the source cell without counting
    // it.
    if (!extra && cfg_.hook && !cfg_.hook(cell)) return;

    const std::int64_t sourceCol = cell.col();
    const auto outCol = colsIdentity_ ? std::optional<std::int64_t>(sourceCol) : cfg_.grid.cols.map(sourceCol);
    // A column the map removes is dropped silently; one mapped outside 1..maxColumns counts in
    // cellsBeyondLimit.
    if (!outCol) return;
    if (*outCol > A1::maxColumns || *outCol < 1) {
        ++stats.cellsBeyondLimit;
        return;
    }

    // Outside in-place mode the cm and vm attributes are removed and reported; other extra
    // attributes stay.
    if (cell.ext && !cfg_.inPlace && !cell.ext->extra.empty()) {
        bool found = false;
        for (const XAttr& a : cell.ext->extra) {
            if (a.name == "cm") stats.droppedFeatures.insert(std::string(dynamicArrayFeature)), found = true;
            else if (a.name == "vm") stats.droppedFeatures.insert(std::string(richValueFeature)), found = true;
        }
        if (found) {
            std::vector<XAttr> kept;
            for (const XAttr& a : cell.ext->extra)
                if (a.name != "cm" && a.name != "vm") kept.push_back(a);
            cell.setExtra(std::move(kept));
        }
    }

    // New text is clamped to the cell limit, then stored in the shared table when sstAddPlain
    // returns an index, or kept as inline text otherwise.
    if (cell.ext && cell.ext->newString) {
        std::string text(*cell.ext->newString);
        if (auto cut = TextParsing::clampToCellLimit(text)) {
            text = std::move(*cut);
            ++stats.stringsTruncated;
        }
        cell.setInlineRaw(std::nullopt);
        cell.setNewString(std::nullopt);
        std::optional<std::int64_t> index;
        if (cfg_.sstAddPlain) index = cfg_.sstAddPlain(text);
        if (index) {
            cell.tcode = Cell::typeShared;
            setIndexText(cell.v, *index);
        } else {
            cell.tcode = Cell::typeInlineString;
            cell.v = text;
        }
    } else if (cell.tcode == Cell::typeInlineString && cell.ext && cell.ext->inlineRaw) {
        const std::string_view xml = *cell.ext->inlineRaw;
        // A rich inline string moves into the shared table as an si item; if no index comes back,
        // the inline markup stays.
        if (cfg_.sstAddRaw && xml.size() >= 8 && xml.starts_with("<is") && xml.ends_with("</is>")) {
            if (const auto index = cfg_.sstAddRaw(retagged(xml, "si"))) {
                cell.setInlineRaw(std::nullopt);
                cell.tcode = Cell::typeShared;
                setIndexText(cell.v, *index);
            }
        }
    } else if (cell.tcode == Cell::typeInlineString && cell.v.has_value() && cfg_.sstAddPlain) {
        std::optional<std::string> cut = TextParsing::clampToCellLimit(cell.v.view());
        if (cut) {
            ++stats.stringsTruncated;
            cell.v = *cut;
        }
        if (const auto index = cfg_.sstAddPlain(cell.v.view())) {
            cell.tcode = Cell::typeShared;
            setIndexText(cell.v, *index);
        }
    } else if (cell.tcode == Cell::typeShared && cfg_.sstMap && cell.v.has_value()) {
        if (const auto index = StyleText::parseInteger(cell.v.view())) {
            SheetTransformConfig::SSTRef ref = cfg_.sstMap(*index);
            switch (ref.kind) {
            case SheetTransformConfig::SSTRef::Kind::index: setIndexText(cell.v, ref.index); break;
            case SheetTransformConfig::SSTRef::Kind::text:
                cell.tcode = Cell::typeInlineString;
                cell.v = ref.text;
                break;
            case SheetTransformConfig::SSTRef::Kind::rich:
                cell.tcode = Cell::typeInlineString;
                cell.v = std::nullopt;
                if (ref.text.size() >= 8) cell.setInlineRaw(retagged(ref.text, "is"));
                else cell.v = std::string_view{}; // not an item: an empty text rather than lost markup
                break;
            }
        }
    }

    // Only numbers under a date style shift: e.g. with a shift of 10, a stored 100 becomes 110.
    // dateKinds is indexed by the source style, so this runs before the style remap below.
    if (cfg_.date1904Shift != 0 && (cell.tcode == Cell::typeNone || cell.tcode == Cell::typeNumber) &&
        cell.v.has_value() && cell.styleS >= 0 && static_cast<std::size_t>(cell.styleS) < cfg_.dateKinds.size() &&
        cfg_.dateKinds[static_cast<std::size_t>(cell.styleS)] == NumFmt::DateKind::date) {
        if (const auto value = parseDouble(cell.v.view())) {
            cell.v = Cell::numberText(*value + cfg_.date1904Shift);
            ++stats.dateShifted;
        }
    }

    cell.styleS = static_cast<std::int32_t>(cfg_.styleMap->xf(cell.styleS));

    if (const CellFormula* formula = cell.formula()) {
        FormulaOutcome outcome = processFormula(*formula, rowOld_, sourceCol);
        switch (outcome.kind) {
        case FormulaOutcome::Kind::keep: break;
        case FormulaOutcome::Kind::replace: cell.setFormula(std::move(outcome.formula)); break;
        // If the source cell held no cached value, dropping the formula would leave the cell
        // empty. The formula is kept without a result instead, and the count moves from
        // formulasToValues to formulasKeptNoResult.
        case FormulaOutcome::Kind::value:
            if (sourceHasValue) {
                cell.setFormula(std::nullopt);
            } else {
                --stats.formulasToValues;
                ++stats.formulasKeptNoResult;
                cell.setFormula(keptWithoutResult(*cell.formula(), rowOld_, sourceCol));
            }
            break;
        }
    }

    cell.colS = static_cast<std::int32_t>(*outCol);
    ++stats.cellsWritten;
    stats.maxCol = std::max(stats.maxCol, *outCol);
    // A streamed cell is written now with the cached row digits; a buffered cell keeps its slot by
    // advancing rowCount_.
    if (streamRow_) {
        if (!rowStarted_) writeRowStart();
        cell.writeXML(w_, rowNew_, std::string_view(rowDigits_.data(), rowDigitsSize_), *outCol);
        cell.ext = nullptr; // lets the parser reuse the extension for its next cell
        return;
    }
    ++rowCount_;
}

void SheetTransformer::dropOutsideCell(const Cell& cell) {
    nextCol_ = cell.col() + 1;
    ++stats.cellsBeyondLimit;
    // The children of a dropped master have their formula nowhere else: they keep their values.
    const CellFormula* f = cell.formula();
    if (f && f->type == "shared" && f->si && !f->text.empty()) unconvertibleShared_.insert(*f->si);
}

SheetTransformer::FormulaOutcome SheetTransformer::processFormula(const CellFormula& formula, std::int64_t srcRow,
                                                                  std::int64_t srcCol) {
    // DDE formulas are only counted; the '|' search screens text before the regex runs.
    if (formula.text.find('|') != std::string::npos && isDDELink(formula.text)) ++stats.ddeFormulas;
    if (formula.type && *formula.type == "shared" && formula.si) return sharedFormula(formula, srcRow, srcCol);
    // Typed formulas need care only when the grid moves. A data table always becomes values, and
    // an array formula survives only if its whole ref maps strictly onto one span.
    if (formula.type && !identityGrid_) {
        if (*formula.type == "dataTable") {
            ++stats.formulasToValues;
            return {FormulaOutcome::Kind::value, {}};
        }
        if (*formula.type == "array" && formula.ref) {
            const auto range = A1::parseRange(*formula.ref);
            const auto rows = range ? cfg_.grid.rows.mapSpanStrict(range->r1, range->r2) : std::nullopt;
            const auto cols = range ? cfg_.grid.cols.mapSpanStrict(range->c1, range->c2) : std::nullopt;
            if (!rows || !cols) {
                ++stats.formulasToValues;
                return {FormulaOutcome::Kind::value, {}};
            }
            CellFormula moved = formula;
            moved.ref = A1::formatRange(CellRange(rows->lo, cols->lo, rows->hi, cols->hi));
            // Passing true makes the moved ref count as a change, so the formula is replaced even
            // if its text comes back unchanged.
            return rewriteFormula(std::move(moved), true);
        }
    }
    // With an empty formula context the rewriter is skipped and the default outcome returned.
    if (cfg_.formulaCtx.isEmpty()) return {};
    return rewriteFormula(formula, false);
}

SheetTransformer::FormulaOutcome SheetTransformer::rewriteFormula(CellFormula formula, bool changedSoFar) {
    FormulaResult result = FormulaRewriter::rewrite(formula.text, cfg_.sheetName, cfg_.formulaCtx, 0, 0, true);
    switch (result.kind) {
    case FormulaResult::Kind::unchanged: break;
    case FormulaResult::Kind::changed:
        ++stats.formulasRewritten;
        formula.text = std::move(result.text);
        changedSoFar = true;
        break;
    case FormulaResult::Kind::unconvertible:
        // The si of an unconvertible shared master is recorded so its children fall back to values
        // too.
        if (formula.type && *formula.type == "shared" && formula.si) unconvertibleShared_.insert(*formula.si);
        ++stats.formulasToValues;
        return {FormulaOutcome::Kind::value, {}};
    }
    if (!changedSoFar) return {};
    return {FormulaOutcome::Kind::replace, std::move(formula)};
}

void SheetTransformer::endRow() {
    inRow_ = false;
    // A cancellation seen in beginRow surfaces here as a thrown error.
    if (cancelledFlag_) throw CorvalenError::cancelled();
    if (skipRow_) {
        skipRow_ = false;
        return;
    }
    // Buffered cells need ordering when columns move or tail cells are added; extra cells below
    // also set it.
    bool sort = cfg_.rowTail || !colsIdentity_;
    if (rowExtras_) {
        for (const ExtraCells::Entry& extra : *rowExtras_) {
            // An extra cell whose column the source row already had is skipped, so the source cell
            // is kept.
            if (std::find(rowSeen_.begin(), rowSeen_.end(), extra.col) != rowSeen_.end()) continue;
            Cell& slot = nextSlot();
            slot = extra.cell;
            slot.colS = static_cast<std::int32_t>(extra.col);
            // Extra cells go through addCell(true): they are mapped like source cells but skip the
            // hook.
            addCell(true);
            sort = true;
        }
    }
    if (cfg_.rowTail) {
        // Tail cells bypass addCell; their col is written as it stands, after a range check only.
        for (SheetTransformConfig::TailCell& tail : cfg_.rowTail(rowOld_)) {
            if (tail.col > A1::maxColumns || tail.col < 1) {
                ++stats.cellsBeyondLimit;
                continue;
            }
            Cell& slot = nextSlot();
            slot = Cell(static_cast<std::int32_t>(rowOld_), static_cast<std::int32_t>(tail.col));
            slot.styleS = static_cast<std::int32_t>(tail.style);
            std::optional<std::int64_t> index;
            if (cfg_.sstAddPlain) index = cfg_.sstAddPlain(tail.text);
            if (index) {
                slot.tcode = Cell::typeShared;
                setIndexText(slot.v, *index);
            } else {
                slot.tcode = Cell::typeInlineString;
                slot.v = tail.text;
            }
            ++rowCount_;
            stats.maxCol = std::max(stats.maxCol, tail.col);
        }
    }
    // An empty order_ tells writeRow to keep arrival order.
    order_.clear();
    if (sort) orderRow();
    writeRow();
    ++stats.rowsWritten;
    stats.maxRow = std::max(stats.maxRow, rowNew_);
    rowCount_ = 0;
    w_.flushIfFull();
}

void SheetTransformer::orderRow() {
    const auto before = [this](std::uint32_t a, std::uint32_t b) { return rowCells_[a].colS < rowCells_[b].colS; };
    const auto n = static_cast<std::uint32_t>(rowCount_);
    // Most rows arrive in column order already; the usual other row is two ordered runs, the
    // source cells and the cells added after them, merged here with ties kept in arrival order.
    std::uint32_t split = 1;
    while (split < n && !before(split, split - 1)) ++split;
    // A single ascending run is already in order, so order_ stays empty.
    if (split >= n) return;
    std::uint32_t runEnd = split + 1;
    while (runEnd < n && !before(runEnd, runEnd - 1)) ++runEnd;
    order_.reserve(n);
    // Two runs are merged, taking from the first on ties to keep the order stable. E.g. columns
    // 1,3,5,2,4 give split 3 and runEnd 5, and the merged indexes 0,3,1,4,2 yield columns
    // 1,2,3,4,5.
    if (runEnd == n) {
        std::uint32_t i = 0;
        std::uint32_t j = split;
        while (i < split && j < n) order_.push_back(before(j, i) ? j++ : i++);
        while (i < split) order_.push_back(i++);
        while (j < n) order_.push_back(j++);
        return;
    }
    // Three or more runs fall back to a full stable sort of the indexes.
    for (std::uint32_t k = 0; k < n; ++k) order_.push_back(k);
    std::stable_sort(order_.begin(), order_.end(), before);
}

void SheetTransformer::writeRowStart() {
    rowStarted_ = true;
    // Any pending start tag is closed before raw text is appended to buf.
    w_.closePendingTag();
    // The row number is formatted once here and reused in every cell reference of the row.
    rowDigitsSize_ = static_cast<std::size_t>(XMLWriter::putInt(rowDigits_.data(), rowNew_) - rowDigits_.data());
    w_.buf += "<row r=\"";
    w_.buf.append(rowDigits_.data(), rowDigitsSize_);
    w_.buf += '"';
    for (const XAttr& a : rowAttrs_) {
        w_.buf += ' ';
        w_.buf += a.name;
        w_.buf += "=\"";
        w_.writeEscapedAttr(a.value);
        w_.buf += '"';
    }
    w_.buf += '>';
}

void SheetTransformer::writeRow() {
    // A streamed row has already written its start tag and cells, so only the closing tag remains.
    if (!rowStarted_) {
        // A row without cells becomes an empty element: the start tag's final '>' turns into '/'
        // and a '>' is added, e.g. <row r="5"/>.
        if (rowCount_ == 0) {
            writeRowStart();
            w_.buf.back() = '/';
            w_.buf += '>';
            return;
        }
        writeRowStart();
    }
    const std::string_view rowText(rowDigits_.data(), rowDigitsSize_);
    if (order_.empty()) {
        for (std::size_t k = 0; k < rowCount_; ++k) rowCells_[k].writeXML(w_, rowNew_, rowText, rowCells_[k].col());
    } else {
        for (const std::uint32_t k : order_) rowCells_[k].writeXML(w_, rowNew_, rowText, rowCells_[k].col());
    }
    w_.buf += "</row>";
}

} // namespace Corvalen
