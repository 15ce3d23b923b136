/*
 * Rewrites formula text for a workbook change described by a FormulaContext: renamed or
 * unavailable sheets, rows and columns that move per sheet, and dropped or renamed names and
 * tables. rewrite hands the text to the tokenizer's transform, together with the name and table
 * tables and a set of functions that make a formula unconvertible, and supplies rewriteReferenceOn
 * as the action for every reference and sheet-qualified name. That action resolves the sheets a
 * token refers to as lower-cased keys and fails on unavailable sheets. It then builds a renamed
 * prefix, maps row and column numbers through the sheet's GridMap, and writes the reference back
 * only if it stays on the sheet. Any failure makes rewrite report the whole formula as
 * unconvertible instead of returning partly rewritten text.
 */
#include "sheet/FormulaRewriter.h"

#include "platform/UnicodeText.h"
#include "workbook/A1.h"

#include <algorithm>

namespace Corvalen::FormulaRewriter {

namespace {

// A static empty set, so the reference returned by failFunctionsFor stays valid after the call.
const NameSet& noFunctions() {
    static const NameSet empty;
    return empty;
}

// Rows and columns a rewritten reference may name; anything else does not survive.
bool withinSheet(const RefToken& t) {
    // Rows and columns count from 1, so a mapped value of 0 or one past the maximum is rejected
    // here, and the caller then fails the token.
    const auto row = [](std::int64_t r) { return r >= 1 && r <= A1::maxRows; };
    const auto col = [](std::int64_t c) { return c >= 1 && c <= A1::maxColumns; };
    switch (t.kind) {
    case RefToken::Kind::cell: return row(t.r1) && col(t.c1);
    case RefToken::Kind::range: return row(t.r1) && row(t.r2) && col(t.c1) && col(t.c2);
    // Whole-row and whole-column ranges check only their own axis, since the parser sets their
    // other coordinates to 0.
    case RefToken::Kind::rowRange: return row(t.r1) && row(t.r2);
    case RefToken::Kind::colRange: return col(t.c1) && col(t.c2);
    }
    return false;
}

// Maps the span a...b written in either order, keeping the written order.
bool mapSpanInPlace(const AxisMap& map, std::int64_t& a, std::int64_t& b) {
    // A reversed span is mapped as lo..hi and then written back reversed. For rows 5 and 2, if
    // mapSpanStrict(2, 5) returns lo 3 and hi 6, then a becomes 6 and b becomes 3, keeping the
    // order as written.
    const bool reversed = a > b;
    const auto span = reversed ? map.mapSpanStrict(b, a) : map.mapSpanStrict(a, b);
    if (!span) return false;
    a = reversed ? span->hi : span->lo;
    b = reversed ? span->lo : span->hi;
    return true;
}

// Doubles each apostrophe so the name can sit inside a quoted prefix: Bob's becomes Bob''s. The
// caller adds the surrounding quotes.
void appendQuotedName(std::string_view name, std::string& out) {
    for (char c : name) {
        if (c == '\'') out += '\'';
        out += c;
    }
}

// UnicodeText::caseInsensitiveKey, without its two passes for the usual ASCII name.
void assignKey(std::string_view name, std::string& key) {
    // Resizing first lets a reused key string keep its buffer. On the first byte of a multi-byte
    // character, the whole name is keyed by UnicodeText instead, overwriting the partial result;
    // plain Jan simply becomes jan.
    key.resize(name.size());
    for (std::size_t k = 0; k < name.size(); ++k) {
        const char c = name[k];
        if (static_cast<unsigned char>(c) >= 0x80) {
            key = UnicodeText::caseInsensitiveKey(name);
            return;
        }
        key[k] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
}

// The lower-cased sheet names a token refers to: its prefix, or the formula's own sheet.
struct SheetKeys {
    // stored owns the keys of the token's written sheet names. The key views point either into
    // stored or at the caller's sheetKey, so they are valid only while both live. count is 1 or 2,
    // and names beyond the second are ignored.
    std::string stored[2];
    std::string_view key[2];
    std::size_t count = 0;
};

// The new prefix of a token with sheets, or none when the renames leave its names as written.
std::optional<std::string> renamedPrefix(const RefToken& token, const SheetKeys& keys, const FormulaContext& context) {
    // With no renames, the written prefix always stands.
    if (context.renames.empty()) return std::nullopt;
    const std::string* renamed[2] = {nullptr, nullptr};
    bool differs = false;
    for (std::size_t k = 0; k < keys.count; ++k) {
        const auto it = context.renames.find(keys.key[k]);
        if (it == context.renames.end()) continue;
        renamed[k] = &it->second;
        // The comparison is against the name as written, so a rename that only changes letter case
        // counts as a change, while a rename to the same text does not.
        differs = differs || it->second != token.sheets[k];
    }
    if (!differs) return std::nullopt;
    // The new prefix is always quoted, and a sheet without a rename keeps its written name. Sheets
    // Jan and Mar, with jan renamed to Q1, give 'Q1:Mar'!.
    std::string prefix = "'";
    for (std::size_t k = 0; k < keys.count; ++k) {
        if (k > 0) prefix += ':';
        appendQuotedName(renamed[k] ? *renamed[k] : token.sheets[k], prefix);
    }
    prefix += "'!";
    return prefix;
}

// Whether a sheet between the two ends of a 3-D span (both included) is unavailable.
bool spanCrossesUnavailable(std::string_view first, std::string_view last, const FormulaContext& context) {
    const auto& order = context.sourceSheetOrder;
    // Both ends are found by exact comparison with the keys passed in. When either end is not in
    // sourceSheetOrder, the span is not failed here.
    const auto a = std::find(order.begin(), order.end(), first);
    const auto b = std::find(order.begin(), order.end(), last);
    if (a == order.end() || b == order.end()) return false;
    // minmax on the iterators makes the test independent of the written order, so Mar:Jan covers
    // the same sheets as Jan:Mar.
    const auto [lo, hi] = std::minmax(a, b);
    return std::any_of(lo, hi + 1, [&](const std::string& name) { return context.unavailable.count(name) > 0; });
}

// The grid map of a sheet, or none when its cells do not move.
const GridMap* movingGrid(std::string_view key, const FormulaContext& context) {
    if (context.gridMaps.empty()) return nullptr;
    const auto it = context.gridMaps.find(key);
    // An identity map counts as no move, which lets callers skip mapping altogether.
    return it == context.gridMaps.end() || it->second.isIdentity() ? nullptr : &it->second;
}

RefEdit rewriteReferenceOn(RefToken& token, std::string_view sheetKey, const GridMap* sheetGrid,
                           const FormulaContext& context, std::int64_t anchorRow, std::int64_t newAnchorRow,
                           bool mapRelativeRows);

// The first grid whose rows isKept() decides, and the context's own failFunctions are used.
// Otherwise the indirect-reference functions fail when any grid's rows or columns are
// isKeptTableOrOffset. When neither holds, including an empty gridMaps, no function fails.
const NameSet& failFunctionsFor(const FormulaContext& context) {
    bool moves = false;
    for (const auto& [sheet, grid] : context.gridMaps) {
        if (grid.rows.isKept()) return context.failFunctions;
        moves = moves || grid.rows.isKeptTableOrOffset() || grid.cols.isKeptTableOrOffset();
    }
    return moves ? indirectReferenceFunctions() : noFunctions();
}

} // namespace

// Function-local statics, built once and shared by every caller.
const NameSet& indirectReferenceFunctions() {
    static const NameSet names{"OFFSET", "INDIRECT", "ADDRESS"};
    return names;
}

const NameSet& positionDependentFunctions() {
    static const NameSet names{"ROW", "OFFSET", "INDIRECT", "ADDRESS", "CELL", "FORMULATEXT"};
    return names;
}

FormulaResult rewrite(std::string_view text, std::string_view sheet, const FormulaContext& context,
                      std::int64_t anchorRow, std::int64_t newAnchorRow, bool mapRelativeRows) {
    // An empty context cannot change anything, so the text is not scanned.
    if (context.isEmpty()) return FormulaResult::unchanged();
    // The key of the formula's own sheet, built once here and used by every reference written
    // without a prefix.
    const std::string sheetKey = UnicodeText::caseInsensitiveKey(sheet);
    const GridMap* sheetGrid = movingGrid(sheetKey, context); // looked up once for all unprefixed references
    auto result = transform(text, context.droppedNames, context.nameRenames, context.droppedTables,
                            context.tableRenames, failFunctionsFor(context), [&](RefToken& token) {
                                return rewriteReferenceOn(token, sheetKey, sheetGrid, context, anchorRow,
                                                          newAnchorRow, mapRelativeRows);
                            });
    // One failed reference, dropped name, dropped table or failing function sets unconvertible. An
    // external reference counts the same when the context drops externals, and the partly
    // rewritten text is then discarded.
    if (result.flags.contains(TransformFlags::unconvertible) ||
        (context.dropExternal && result.flags.contains(TransformFlags::externalReference)))
        return FormulaResult::unconvertible();
    // Comparing texts rather than the rewritten flag means a rewrite that reproduces the same text
    // reports unchanged.
    if (result.text == text) return FormulaResult::unchanged();
    return FormulaResult::changed(std::move(result.text));
}

RefEdit rewriteReference(RefToken& token, std::string_view sheetKey, const FormulaContext& context,
                         std::int64_t anchorRow, std::int64_t newAnchorRow, bool mapRelativeRows) {
    // Unlike rewrite, this looks up the sheet's grid on every call.
    return rewriteReferenceOn(token, sheetKey, movingGrid(sheetKey, context), context, anchorRow, newAnchorRow,
                              mapRelativeRows);
}

namespace {

RefEdit rewriteReferenceOn(RefToken& token, std::string_view sheetKey, const GridMap* sheetGrid,
                           const FormulaContext& context, std::int64_t anchorRow, std::int64_t newAnchorRow,
                           bool mapRelativeRows) {
    // A token on the formula's own sheet needs no edit when no sheet is unavailable and that sheet
    // does not move, since renames only touch written prefixes.
    if (token.sheets.empty() && context.unavailable.empty() && !sheetGrid) return RefEdit::keep();
    SheetKeys keys;
    if (token.sheets.empty()) {
        keys.key[0] = sheetKey;
        keys.count = 1;
    } else {
        keys.count = std::min<std::size_t>(token.sheets.size(), 2);
        for (std::size_t k = 0; k < keys.count; ++k) {
            assignKey(token.sheets[k], keys.stored[k]);
            keys.key[k] = keys.stored[k];
        }
    }

    // A token fails when either end sheet is unavailable. A 3-D span also fails when a sheet
    // between its ends is unavailable, as far as sourceSheetOrder tells.
    if (!context.unavailable.empty()) {
        for (std::size_t k = 0; k < keys.count; ++k)
            if (context.unavailable.count(keys.key[k])) return RefEdit::fail();
        if (keys.count == 2 && !context.sourceSheetOrder.empty() &&
            spanCrossesUnavailable(keys.key[0], keys.key[1], context))
            return RefEdit::fail();
    }

    // Unprefixed tokens never get a prefix. prefix is moved out by whichever return uses it, so it
    // is used at most once.
    auto prefix = token.sheets.empty() ? std::nullopt : renamedPrefix(token, keys, context);
    const auto keepOrRename = [&] { return prefix ? RefEdit::replace(std::move(prefix), std::nullopt) : RefEdit::keep(); };

    // Sheet-qualified names have no cells to map, so only their prefix can change.
    if (token.isName()) return keepOrRename();

    if (keys.count == 2) { // a 3-D span is carried by its two ends and cannot follow moving cells
        if (movingGrid(keys.key[0], context) || movingGrid(keys.key[1], context)) return RefEdit::fail();
        return keepOrRename();
    }
    const GridMap* grid = token.sheets.empty() ? sheetGrid : movingGrid(keys.key[0], context);
    if (!grid) return keepOrRename();

    const AxisMap& rows = grid->rows;
    const AxisMap& cols = grid->cols;
    // Restricted mode applies when the caller passes mapRelativeRows false and the rows map
    // isKept(). Relative rows are then not mapped; only a row equal to the anchor may follow, to
    // newAnchorRow.
    const bool restricted = !mapRelativeRows && rows.isKept();
    switch (token.kind) {
    case RefToken::Kind::cell: {
        if (token.absR1 || !restricted) {
            const auto row = rows.map(token.r1);
            if (!row) return RefEdit::fail();
            token.r1 = *row;
        } else if (token.r1 == anchorRow) {
            token.r1 = newAnchorRow;
        } else {
            return RefEdit::fail();
        }
        const auto col = cols.map(token.c1);
        if (!col) return RefEdit::fail();
        token.c1 = *col;
        // A cell's second corner mirrors its first, as the parser sets it.
        token.r2 = token.r1;
        token.c2 = token.c1;
        break;
    }
    case RefToken::Kind::range:
        // Columns are always mapped. Rows are mapped unless restricted, or when both ends are
        // absolute; otherwise both ends must be relative and on the anchor row, so a range mixing
        // $ and relative rows fails in restricted mode.
        if (!mapSpanInPlace(cols, token.c1, token.c2)) return RefEdit::fail();
        if (!restricted || (token.absR1 && token.absR2)) {
            if (!mapSpanInPlace(rows, token.r1, token.r2)) return RefEdit::fail();
        } else if (!token.absR1 && !token.absR2 && token.r1 == anchorRow && token.r2 == anchorRow) {
            token.r1 = token.r2 = newAnchorRow;
        } else {
            return RefEdit::fail();
        }
        break;
    case RefToken::Kind::rowRange:
        // Whole rows fail when the context fails whole lines, in restricted mode, or when the span
        // cannot be mapped.
        if (context.wholeLinesFail || restricted || !mapSpanInPlace(rows, token.r1, token.r2)) return RefEdit::fail();
        break;
    case RefToken::Kind::colRange:
        // A whole column cannot follow a sheet that keeps only some of its rows.
        if (context.wholeLinesFail || rows.isKept() || !mapSpanInPlace(cols, token.c1, token.c2)) return RefEdit::fail();
        break;
    }
    // Checked after mapping, so a reference that lands outside 1..max on any axis fails instead of
    // being written.
    if (!withinSheet(token)) return RefEdit::fail(); // never written beyond the sheet
    // The reference text is regenerated from the mapped numbers, and the prefix is replaced too
    // when a rename changed it.
    return RefEdit::replace(std::move(prefix), referenceText(token));
}

} // namespace

} // namespace Corvalen::FormulaRewriter
