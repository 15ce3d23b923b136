/*
 * Decides what becomes of a shared formula when a sheet is transformed: a group's master (a cell
 * with text) and its children (cells with only a group index) are kept as groups, turned into
 * plain formulas, or turned into values. A child's text is rebuilt by shifting the master's text,
 * looked up in cfg_.sharedMasters by si, by the child's row and column offset from the master.
 * sharedFormula returns an outcome and updates stats; keptWithoutResult builds a stand-alone copy
 * and leaves stats alone.
 */
#include "sheet/SheetTransformer.h"

#include "sheet/FormulaText.h"

namespace Corvalen {

namespace {

bool isMasterOrChild(const CellFormula& f) { return f.type && *f.type == "shared" && f.si; }

// Clearing type, ref and si leaves an ordinary formula that no longer belongs to any group.
void unshare(CellFormula& f) {
    f.type.reset();
    f.ref.reset();
    f.si.reset();
}

} // namespace

SheetTransformer::FormulaOutcome SheetTransformer::sharedFormula(const CellFormula& formula, std::int64_t srcRow,
                                                                 std::int64_t srcCol) {
    // Groups are kept only when cells stay where they are and expansion is not asked for.
    const bool keepGroups = identityGrid_ && !cfg_.expandShared;
    if (!formula.text.empty()) {
        if (keepGroups) {
            if (cfg_.formulaCtx.isEmpty()) return {};
            return rewriteFormula(formula, false);
        }
        ++stats.sharedExpanded;
        CellFormula plain = formula;
        unshare(plain);
        return rewriteFormula(std::move(plain), true);
    }
    // Only a child reaches this point, and si is dereferenced, so the child must carry a group
    // index. A group listed as unconvertible turns the child into a value.
    if (unconvertibleShared_.contains(*formula.si)) {
        ++stats.formulasToValues;
        return {FormulaOutcome::Kind::value, {}};
    }
    if (keepGroups) return {};
    const auto master = cfg_.sharedMasters.find(*formula.si);
    if (master == cfg_.sharedMasters.end()) {
        ++stats.formulasToValues;
        return {FormulaOutcome::Kind::value, {}};
    }
    // Example: a master at row 2, column 3 and a child at row 5, column 3 give dr 3 and dc 0, so
    // the master text is shifted by three rows.
    const std::int64_t dr = srcRow - master->second.row;
    const std::int64_t dc = srcCol - master->second.col;
    std::optional<std::string> text =
        dr == 0 && dc == 0 ? std::optional<std::string>(master->second.text)
                           : FormulaRewriter::shift(master->second.text, dr, dc);
    // When the shift gives no text, the child is turned into a value.
    if (!text) {
        ++stats.formulasToValues;
        return {FormulaOutcome::Kind::value, {}};
    }
    ++stats.sharedExpanded;
    CellFormula plain = formula;
    unshare(plain);
    plain.text = std::move(*text);
    return rewriteFormula(std::move(plain), true);
}

CellFormula SheetTransformer::keptWithoutResult(const CellFormula& formula, std::int64_t srcRow,
                                                std::int64_t srcCol) const {
    CellFormula kept = formula;
    // A child with no text takes the master's text, shifted as in sharedFormula. If the master is
    // unknown or the shift gives nothing, its text stays as it was. Masters and children are both
    // unshared.
    if (isMasterOrChild(formula)) {
        if (formula.text.empty()) {
            const auto master = cfg_.sharedMasters.find(*formula.si);
            if (master != cfg_.sharedMasters.end()) {
                const std::int64_t dr = srcRow - master->second.row;
                const std::int64_t dc = srcCol - master->second.col;
                if (dr == 0 && dc == 0) kept.text = master->second.text;
                else if (auto moved = FormulaRewriter::shift(master->second.text, dr, dc)) kept.text = std::move(*moved);
            }
        }
        unshare(kept);
    } else if (formula.type && (*formula.type == "array" || *formula.type == "dataTable") && !identityGrid_) {
        kept.type.reset();
        kept.ref.reset();
    }
    return kept;
}

} // namespace Corvalen
