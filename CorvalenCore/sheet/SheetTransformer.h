#pragma once

#include "package/XElement.h"
#include "package/XEvent.h"
#include "package/XMLPushParser.h"
#include "package/XMLWriter.h"
#include "workbook/A1.h"
#include "package/Cell.h"
#include "sheet/SheetTransformConfig.h"
#include "sheet/SheetTransformStats.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Corvalen {

class CellBuilder;
class StyleBook;

// One streamed rewrite of one worksheet part: the parser's handler for the whole part. Rows and
// cells are renumbered, restyled and rewritten as they pass and written at each row's end; every
// other top-level element is captured whole and written (or collected) in its place once
// rewritten. Holds the current row and the current top-level element, nothing more.
//
// Running one: write the declaration to the writer, make the transformer, share one SkipSignal
// between it and a fast-cell parser whose handler is the transformer, stream the part, check the
// parser's end, flush the writer, read `stats` (and `collected` when rowsOnly).
class SheetTransformer {
public:
    // The writer must outlive the transformer.
    SheetTransformer(SheetTransformConfig cfg, XMLWriter& w);
    ~SheetTransformer();
    SheetTransformer(const SheetTransformer&) = delete;
    SheetTransformer& operator=(const SheetTransformer&) = delete;

    void handle(const XEvent& event);
    void operator()(const XEvent& event) { handle(event); }

    // Set by the caller before the stream when it shares a signal with the parser.
    XMLPushParser::SkipSignal* skipSignal = nullptr;

    const SheetTransformConfig& config() const { return cfg_; }
    SheetTransformStats stats;
    // rowsOnly: the rewritten top-level elements, in document order.
    std::vector<XElement> collected;

    // The element rewrite: no element (drop it) or the element itself, possibly edited.
    std::vector<XElement> rewriteElement(XElement element);
    std::vector<XElement> rewriteCols(XElement element);
    std::vector<XElement> rewriteExtLst(XElement element);
    bool remapRelationshipId(XElement& element, std::string_view localName) const;
    std::optional<std::string> remapSqref(std::string_view list) const;
    struct Anchor {
        std::int64_t anchorRow = 0;
        std::int64_t newAnchorRow = 0;
        bool mapRelativeRows = true;
        friend bool operator==(const Anchor&, const Anchor&) = default;
    };
    Anchor blockAnchor(std::string_view oldList, std::string_view newList) const;
    bool rewriteFormulaElement(XElement& element, const Anchor& anchor) const;
    bool refersToDroppedPart(const XElement& element) const;
    void resolveColors(XElement& element, const StyleBook& source) const;
    bool rowsAllGone(const std::vector<CellRange>& ranges) const;
    // Rewrites the prefixed formulas and resolves the colours of one extension element and its
    // subtree; answers whether some prefixed formula did not convert (judged on its text as the
    // part had it).
    bool rewriteExtensionFormulas(XElement& element);

    // The two extension tables: uri to the feature text a drop records.
    static const std::map<std::string, std::string, std::less<>>& droppedExtensionURIs();
    static const std::map<std::string, std::string, std::less<>>& cellBoundExtensionURIs();

private:
    // What the formula step decided about a cell's formula.
    struct FormulaOutcome {
        enum class Kind : std::uint8_t { keep, replace, value };
        Kind kind = Kind::keep;
        CellFormula formula; // for replace
    };

    void startElement(const XEvent& event);
    void endElement(const XEvent& event);
    void cellEvent(const Cell& cell);
    void beginRow(std::span<const XAttr> attrs);
    // The cell in rowCells_[rowCount_] is the one added; it is kept by advancing rowCount_.
    void addCell(bool extra);
    Cell& nextSlot();
    // A source cell outside the sheet: dropped and counted, never moved into it.
    void dropOutsideCell(const Cell& cell);
    void endRow();
    FormulaOutcome processFormula(const CellFormula& formula, std::int64_t srcRow, std::int64_t srcCol);
    FormulaOutcome sharedFormula(const CellFormula& formula, std::int64_t srcRow, std::int64_t srcCol);
    FormulaOutcome rewriteFormula(CellFormula formula, bool changedSoFar);
    CellFormula keptWithoutResult(const CellFormula& formula, std::int64_t srcRow, std::int64_t srcCol) const;
    // Fills order_ with the row's cells in column order when they are not in it already.
    void orderRow();
    void writeRowStart();
    void writeRow();
    void handOff();
    void countExtrasNeverPlaced();
    bool rowMapKeeps(std::int64_t row) const;
    std::string captureName(std::string_view name) const;

    std::vector<XElement> rewriteSheetViews(XElement element);
    std::vector<XElement> rewriteMergeCells(XElement element);
    std::vector<XElement> rewriteConditionalFormatting(XElement element);
    std::vector<XElement> rewriteDataValidations(XElement element);
    std::vector<XElement> rewriteHyperlinks(XElement element);
    std::vector<XElement> rewriteFilter(XElement element, bool isAutoFilter);
    std::vector<XElement> rewriteIgnoredErrors(XElement element);
    std::vector<XElement> rewriteTableParts(XElement element);

    SheetTransformConfig cfg_;
    XMLWriter& w_;

    std::int64_t depth_ = 0;
    // The top-level element being captured, as markup; captureDepth_ open elements.
    std::unique_ptr<XMLWriter> capture_;
    std::int64_t captureDepth_ = 0;
    bool inSheetData_ = false;
    std::unique_ptr<CellBuilder> cellBuilder_;
    bool inRow_ = false;
    bool skipRow_ = false;
    std::vector<XAttr> rowAttrs_;
    std::int64_t rowNew_ = 0;
    std::int64_t rowOld_ = 0;
    // The current row's cells: the first rowCount_ entries; slots past them are kept for reuse.
    std::vector<Cell> rowCells_;
    std::size_t rowCount_ = 0;
    // The order to write them in, by position; empty when it is theirs.
    std::vector<std::uint32_t> order_;
    std::int64_t lastRowOld_ = 0;
    std::int64_t nextCol_ = 1;
    std::unordered_set<std::string> unconvertibleShared_;
    std::int64_t rowCounter_ = 0;
    // Only what the extra cells need: the columns met in a row that lists extra cells, and the
    // rows listed in extraCells that were met.
    std::optional<ExtraCells::Row> rowExtras_;
    std::vector<std::int64_t> rowSeen_;
    std::vector<char> visitedExtras_; // by the position of a row's first extra cell
    bool identityGrid_;
    bool colsIdentity_;
    bool skippingCell_ = false;
    std::optional<std::string> rootPrefix_;
    // End tags are written with the names their start tags had: the parser matches ends by depth.
    std::string rootName_;
    std::string sheetDataName_;
    bool cancelledFlag_ = false;
    // Rows whose cells need no reordering are written cell by cell as they come.
    bool streamRow_ = false;
    bool rowStarted_ = false;
    // The written row's number as text, made once for all its cells.
    std::array<char, XMLWriter::intBytes> rowDigits_{};
    std::size_t rowDigitsSize_ = 0;
};

} // namespace Corvalen
