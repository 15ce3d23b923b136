/*
 * Supplies the cell and table-part callbacks that Find and Replace hands to a sheet's stream.
 * scanCell asks the evaluator about a cell and records whether the sheet has any hit, and any
 * formula hit. rewriteCell evaluates the cell again and writes a hit back as a formula, number or
 * string; every other outcome goes to tally. rewriteTablePart parses a table part, replaces text
 * in its calculated-column and totals-row formulas, and serializes the part only when one of them
 * changed.
 */
#include "tools/find/FindHooks.h"

#include "base/CorvalenError.h"
#include "package/Cell.h"
#include "package/XElement.h"
#include "package/XMLEscaping.h"
#include "package/XMLWriter.h"

namespace Corvalen::FindHooks {

using Kind = FindEvaluator::Outcome::Kind;

void scanCell(FindEvaluator& evaluator, ScanFlags& flags, const Cell& cell) {
    const auto outcome = evaluator.evaluate(cell);
    if (outcome.kind != Kind::hit) return;
    flags.found = true;
    if (outcome.hit.formula) flags.formulaFound = true;
    // Without formula search one hit settles the sheet, so StopScan ends its stream at once. With
    // formula search the scan goes on, so a later cell can still set formulaFound.
    if (!evaluator.o.inFormulas) throw StopScan{};
}

namespace {

// Builds a new formula from the replaced text. An array formula keeps its type and range, and
// `other` carries over from the old formula; any other type is not copied. Inline text, the cached
// value and the type attribute are cleared, so nothing computed from the old formula remains.
void applyFormula(Cell& cell, std::string after) {
    const CellFormula* old = cell.formula();
    CellFormula formula;
    formula.text = std::move(after);
    if (old) {
        if (old->type == "array") {
            formula.type = "array";
            formula.ref = old->ref;
        }
        formula.other = old->other;
    }
    cell.setInlineRaw(std::nullopt);
    cell.setFormula(std::move(formula));
    cell.v = std::nullopt;
    cell.setTypeAttribute("");
}

// A hit whose replaced text still reads as a finite number is stored as a number: the new string
// and type are cleared and v holds Cell::numberText of the value. Any other hit becomes a new
// string.
void applyValue(Cell& cell, FindHit& hit) {
    cell.setInlineRaw(std::nullopt);
    if (hit.number) {
        cell.setNewString(std::nullopt);
        cell.setTypeAttribute("");
        cell.v = Cell::numberText(*hit.number);
    } else {
        cell.setNewString(std::move(hit.after));
    }
}

} // namespace

// Each reference is moved out, so the outcome is spent after this call. Refused keeps the first
// three references; tooLong and slow keep only the first, using an empty string to mean "not set
// yet".
void tally(Counter& counter, FindEvaluator::Outcome& outcome) {
    switch (outcome.kind) {
    case Kind::refused:
        ++counter.refusedCount;
        if (counter.refused.size() < 3) counter.refused.push_back(std::move(outcome.reference));
        break;
    case Kind::tooLong:
        ++counter.tooLong;
        if (counter.tooLongFirst.empty()) counter.tooLongFirst = std::move(outcome.reference);
        break;
    case Kind::slow:
        ++counter.slow;
        if (counter.slowFirst.empty()) counter.slowFirst = std::move(outcome.reference);
        break;
    case Kind::protectedName: ++counter.protectedCount; break;
    case Kind::tableText: ++counter.tableText; break;
    case Kind::hit:
    case Kind::none: break;
    }
}

// Counts occurrences rather than cells, so one cell with three replaced occurrences adds 3 to
// count. Returning true lets the stream go on to the next cell.
bool rewriteCell(FindEvaluator& evaluator, Counter& counter, Cell& cell) {
    auto outcome = evaluator.evaluate(cell);
    switch (outcome.kind) {
    case Kind::hit:
        counter.count += outcome.hit.occurrences;
        if (outcome.hit.formula) {
            counter.formulas += outcome.hit.occurrences;
            applyFormula(cell, std::move(outcome.hit.after));
        } else {
            // isRichText is checked before applyValue, because the new plain string replaces the
            // formatting runs that this counts as lost.
            if (evaluator.isRichText(cell)) ++counter.rich;
            applyValue(cell, outcome.hit);
        }
        break;
    default:
        tally(counter, outcome);
        break;
    }
    return true;
}

namespace {

// Depth-first in document order, with a work list: a hostile part cannot exhaust the stack.
bool replaceFormulas(const TextReplacer& replacer, const XElement& root) {
    bool changed = false;
    std::vector<XElement> pending{root};
    while (!pending.empty()) {
        XElement element = pending.back();
        pending.pop_back();
        const auto local = element.localName();
        if (local == "calculatedColumnFormula" || local == "totalsRowFormula") {
            const auto result = replacer.replaceInFormula(element.text());
            // Writes only a replacement that produced text and is valid. The text is escaped and
            // becomes the element's only child node.
            if (result.text && result.valid) {
                element.setChildNodes({XElement::Text{XML::escapeText(*result.text)}});
                changed = true;
            }
        }
        auto children = element.elements();
        // Children are pushed in reverse, so the last pushed, which is the first child, is popped
        // next, keeping document order.
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
    }
    return changed;
}

} // namespace

// Returns nothing both when the part does not parse and when no formula changed, so the caller
// keeps the stored bytes. Otherwise it writes an XML declaration followed by the edited tree.
std::optional<std::string> rewriteTablePart(const TextReplacer& replacer, std::string_view part) {
    std::optional<XElement> root;
    try {
        root = XElement::parse(part, "table");
    } catch (const CorvalenError&) {
        return std::nullopt;
    }
    if (!replaceFormulas(replacer, *root)) return std::nullopt;
    XMLWriter writer;
    writer.declaration();
    root->write(writer);
    // Closes the last open tag before the buffer is taken, so the output ends complete.
    writer.closePendingTag();
    return std::move(writer.buf);
}

} // namespace Corvalen::FindHooks
