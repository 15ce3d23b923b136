#pragma once

#include "package/FunctionRef.h"
#include "package/Cell.h"
#include "sheet/ExtraCells.h"
#include "sheet/FormulaContext.h"
#include "sheet/GridMap.h"
#include "sheet/SharedMaster.h"
#include "workbook/NumFmt.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Corvalen {

class StyleMap;

// What one sheet transform changes. A value: the transformer keeps its own copy. The callbacks
// are references to callables the caller keeps alive for the whole transform; an empty one
// means "not set".
struct SheetTransformConfig {
    // What a source shared-string index becomes in an output cell.
    struct SSTRef {
        enum class Kind : std::uint8_t {
            index, // the index in the output table
            text,  // an inline string holding this plain text
            rich,  // an inline string built from this stored "<si" item
        };
        Kind kind = Kind::index;
        std::int64_t index = 0;
        std::string text;

        static SSTRef ofIndex(std::int64_t n) { return {Kind::index, n, {}}; }
        static SSTRef ofText(std::string t) { return {Kind::text, 0, std::move(t)}; }
        static SSTRef ofRich(std::string item) { return {Kind::rich, 0, std::move(item)}; }

        friend bool operator==(const SSTRef&, const SSTRef&) = default;
    };

    // A text cell appended at a row's end: output column, text, output style index.
    struct TailCell {
        std::int64_t col = 0;
        std::string text;
        std::int64_t style = 0;
    };

    SheetTransformConfig(std::string sheetName, StyleMap& styleMap)
        : sheetName(std::move(sheetName)), styleMap(&styleMap) {}

    std::string sheetName;
    StyleMap* styleMap; // shared with the caller; outlives the transform
    std::vector<NumFmt::DateKind> dateKinds;
    double date1904Shift = 0;
    FunctionRef<SSTRef(std::int64_t)> sstMap;
    FunctionRef<std::optional<std::int64_t>(std::string_view)> sstAddPlain;
    FunctionRef<std::optional<std::int64_t>(std::string_view)> sstAddRaw;
    FormulaContext formulaCtx;
    GridMap grid;
    // Source relationship id to output id; a key without a value: its target was not copied.
    std::unordered_map<std::string, std::optional<std::string>> relMap;
    std::optional<bool> tabSelected;
    FunctionRef<bool(Cell&)> hook;
    SharedMasters sharedMasters;
    bool rowsOnly = false;
    bool dropAllExtensions = false;
    bool inPlace = false;
    bool dropMerges = false;
    bool strictMerges = false;
    // Cells to add, by source row and source column.
    ExtraCells extraCells;
    FunctionRef<bool()> cancelled;
    bool expandShared = false;
    FunctionRef<std::vector<TailCell>(std::int64_t)> rowTail;

    // Whether shared-formula groups will be expanded, so the masters must be scanned first.
    bool expandsShared() const { return !grid.rows.isIdentity() || !grid.cols.isIdentity() || expandShared; }
};

} // namespace Corvalen
