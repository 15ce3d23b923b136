/*
 * Decides cell by cell what a find-and-replace does. evaluate sends table header and totals-label
 * cells, formula cells and plain values down separate paths, and each runs the TextReplacer and
 * wraps its result in an Outcome: a hit with the old and new text, or a kind without a hit. State
 * kept across cells includes shared-formula masters from storeMaster, one memo per shared string,
 * and the cells a regex timed out on, so a second pass can retry them without the budget.
 * workbookReplacer prepares the replacer for each workbook with its protected, sheet and table
 * names.
 */
#include "tools/find/FindEvaluator.h"

#include "package/Cell.h"
#include "platform/UnicodeText.h"
#include "sheet/FormulaText.h"
#include "text/TextParsing.h"
#include "workbook/A1.h"
#include "workbook/SharedStrings.h"
#include "workbook/SourceWorkbook.h"

#include <charconv>
#include <cmath>

namespace Corvalen {

namespace {

using Kind = FindEvaluator::Outcome::Kind;

// An Outcome without a hit; reference is the A1 address callers report, empty when none is needed.
FindEvaluator::Outcome outcome(Kind kind, std::string reference = {}) {
    FindEvaluator::Outcome o;
    o.kind = kind;
    o.reference = std::move(reference);
    return o;
}

FindEvaluator::Outcome hitOutcome(FindHit hit) {
    FindEvaluator::Outcome o;
    o.kind = Kind::hit;
    o.hit = std::move(hit);
    return o;
}

// The replaced text of a number cell read back as a number; only a finite decimal counts.
std::optional<double> numberOf(std::string_view text) {
    // The dot-decimal parser is tried first, and from_chars is the fallback for text it does not
    // accept; both refuse infinities and NaN.
    if (const auto parsed = TextParsing::parseNumber(text, TextParsing::Decimal::dot, TextParsing::NumberRules{})) {
        if (std::isfinite(parsed->value)) return parsed->value;
    }
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // The whole text must be consumed, so "12abc" gives absent and the hit carries no number.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// typeNone counts as a number, so untyped cells are skipped when numbers are excluded.
bool isNumberType(std::uint8_t tcode) { return tcode == Cell::typeNone || tcode == Cell::typeNumber; }

} // namespace

FindEvaluator::FindEvaluator(TextReplacer rep, FindOptions o, std::shared_ptr<const SharedStringList> sst,
                             std::vector<TableRange> tables)
    : rep(std::move(rep)), o(std::move(o)), sst(std::move(sst)), tables(std::move(tables)) {}

std::string FindEvaluator::reference(std::int64_t row, std::int64_t col) {
    // Column letters, then the row: row 3 and column 28 give "AB3".
    return A1::columnLetters(col) + std::to_string(row);
}

bool FindEvaluator::isTableText(std::int64_t row, std::int64_t col) const {
    for (const auto& t : tables) {
        // Header text covers rows r1 to r1 + headerRows - 1 within the table's columns; with r1 5
        // and one header row, that is row 5 only.
        if (t.headerRows > 0 && row >= t.ref.r1 && row < t.ref.r1 + t.headerRows && col >= t.ref.c1 && col <= t.ref.c2)
            return true;
        // In the totals row, only the label columns listed for the table count.
        if (t.totalsRows > 0 && row == t.ref.r2 && t.totalsLabelCols.contains(col)) return true;
    }
    return false;
}

FindEvaluator::Outcome FindEvaluator::evaluate(const Cell& cell) {
    // Table text is checked first, so a formula in a header cell goes to evaluateTableText and
    // yields none instead of being edited.
    if (!tables.empty() && isTableText(cell.row(), cell.col())) return evaluateTableText(cell);
    if (cell.formula()) return evaluateFormula(cell);
    return evaluateValue(cell);
}

FindEvaluator::Outcome FindEvaluator::evaluateTableText(const Cell& cell) {
    if (cell.formula() || !o.inValues) return outcome(Kind::none);
    const CellValue value = cell.value(*sst);
    if (value.kind() != CellValue::Kind::string) return outcome(Kind::none);
    const auto result = rep.replace(value.textValue(), true);
    if (result.slow) rep.budget->hide(value.textValue());
    // A change to table text is reported as tableText, never returned as a hit.
    return outcome(result.text ? Kind::tableText : Kind::none);
}

FindEvaluator::Outcome FindEvaluator::evaluateFormula(const Cell& cell) {
    if (!o.inFormulas) return outcome(Kind::none);
    const CellFormula& f = *cell.formula();
    std::string text = f.text;
    // A dependent cell of a shared formula carries no text, so its text is rebuilt from the master
    // recorded by storeMaster. A master at B2 and a cell at B5 shift by 3 rows and 0 columns. The
    // master must be stored before its dependents are evaluated; otherwise the cell yields none.
    if (text.empty() && f.type == "shared" && f.si) {
        if (const auto m = masters.find(*f.si); m != masters.end()) {
            const SharedMaster& master = m->second;
            if (master.row == cell.row() && master.col == cell.col()) {
                text = master.text;
            } else if (auto moved = FormulaRewriter::shift(master.text, cell.row() - master.row, cell.col() - master.col)) {
                text = std::move(*moved);
            }
        }
    }
    if (text.empty()) return outcome(Kind::none);
    auto result = rep.replaceInFormula(text);
    if (result.quotedHit) {
        // Each cell with a quoted hit is counted once, and the first such cell's address is kept.
        if (quotedKeys.insert(cellKey(cell.row(), cell.col())).second && !quotedFirst)
            quotedFirst = reference(cell.row(), cell.col());
    }
    // Without a change, a hit that fell on a protected name is reported as protectedName.
    if (!result.text) return outcome(result.nameHit ? Kind::protectedName : Kind::none);
    // A result that is not valid, or that is longer than maxFormulaUnits UTF-16 units, is refused
    // with the cell's address.
    if (result.valid && static_cast<std::int64_t>(UnicodeText::utf16Length(*result.text)) <= maxFormulaUnits) {
        return hitOutcome(
            {cell.row(), cell.col(), true, std::move(text), std::move(*result.text), std::nullopt, result.occurrences});
    }
    return outcome(Kind::refused, reference(cell.row(), cell.col()));
}

FindEvaluator::Outcome FindEvaluator::evaluateValue(const Cell& cell) {
    if (!o.inValues) return outcome(Kind::none);
    // Shared strings, the common case, are read in place.
    if (cell.tcode == Cell::typeShared && !cell.newString()) {
        const auto index = cell.sharedStringIndex(sst->size());
        // An index outside the shared string table gives none.
        if (!index) return outcome(Kind::none);
        return sharedTextOutcome(cell, *index);
    }
    // Number cells are skipped before their value is decoded when numbers are excluded.
    if (isNumberType(cell.tcode) && !o.includeNumbers && !cell.newString()) return outcome(Kind::none);
    const CellValue value = cell.value(*sst);
    switch (value.kind()) {
    case CellValue::Kind::number: {
        if (!o.includeNumbers) return outcome(Kind::none);
        // Numbers are searched in their general text form, and the replaced text is read back by
        // numberOf; a text that no longer reads as a finite number leaves the hit without a
        // number.
        const std::string text = Cell::numberText(value.numberValue());
        auto result = rep.replace(text, true);
        if (result.slow) rep.budget->hide(text);
        if (!result.text) return outcome(Kind::none);
        if (static_cast<std::int64_t>(UnicodeText::utf16Length(*result.text)) > maxTextUnits)
            return outcome(Kind::tooLong, reference(cell.row(), cell.col()));
        auto number = numberOf(*result.text);
        return hitOutcome({cell.row(), cell.col(), false, text, std::move(*result.text), number, result.occurrences});
    }
    case CellValue::Kind::string:
        return textOutcome(cell, value.textValue());
    default:
        return outcome(Kind::none);
    }
}

FindEvaluator::Outcome FindEvaluator::textOutcome(const Cell& cell, std::string_view text) {
    const auto key = cellKey(cell.row(), cell.col());
    // A cell that timed out before is answered slow again without running the regex.
    if (!slowCells.empty() && slowCells.contains(key)) return outcome(Kind::slow, reference(cell.row(), cell.col()));
    // Only the first pass runs under the time budget; the second pass runs unbudgeted.
    bool budgeted = !secondPass;
    if (rep.isRegex()) {
        if (secondPass) {
            budgeted = false;
        } else if (rep.budget->isSpent()) {
            ++notTested;
            auto ref = reference(cell.row(), cell.col());
            if (!firstSlow) firstSlow = ref;
            return outcome(Kind::slow, std::move(ref));
        }
    }
    auto result = rep.replace(text, budgeted);
    if (result.slow) {
        // Recorded so that a later visit, the shared-string path included, reports slow without
        // retrying.
        slowCells.insert(key);
        auto ref = reference(cell.row(), cell.col());
        if (!firstSlow) firstSlow = ref;
        return outcome(Kind::slow, std::move(ref));
    }
    if (!result.text) return outcome(Kind::none);
    if (static_cast<std::int64_t>(UnicodeText::utf16Length(*result.text)) > maxTextUnits)
        return outcome(Kind::tooLong, reference(cell.row(), cell.col()));
    return hitOutcome(
        {cell.row(), cell.col(), false, std::string(text), std::move(*result.text), std::nullopt, result.occurrences});
}

FindEvaluator::Outcome FindEvaluator::sharedTextOutcome(const Cell& cell, std::size_t index) {
    const std::string_view text = (*sst)[index].plain;
    if (rep.isRegex()) {
        // Cells the budget leaves untested, and cells that timed out, are answered as such.
        if (!secondPass && rep.budget->isSpent()) return textOutcome(cell, text);
        if (!slowCells.empty() && slowCells.contains(cellKey(cell.row(), cell.col()))) return textOutcome(cell, text);
    }
    // Cells sharing one string reuse its first outcome; only the address and the hit's cell fields
    // are rebuilt.
    if (const auto memo = memos_.find(index); memo != memos_.end()) {
        switch (memo->second.kind) {
        case Kind::hit:
            return hitOutcome({cell.row(), cell.col(), false, std::string(text), memo->second.after, std::nullopt,
                               memo->second.occurrences});
        case Kind::tooLong: return outcome(Kind::tooLong, reference(cell.row(), cell.col()));
        default: return outcome(Kind::none);
        }
    }
    auto result = textOutcome(cell, text);
    // Slow outcomes are not memoized. Once maxMemos entries exist, new strings are evaluated on
    // every visit.
    if (result.kind != Kind::slow && memos_.size() < maxMemos) {
        Memo memo{result.kind, {}, 0};
        if (result.kind == Kind::hit) {
            memo.after = result.hit.after;
            memo.occurrences = result.hit.occurrences;
        }
        memos_.emplace(index, std::move(memo));
    }
    return result;
}

bool FindEvaluator::isRichText(const Cell& cell) const {
    if (cell.tcode == Cell::typeInlineString) {
        if (!cell.ext || !cell.ext->inlineRaw) return false;
        const std::string_view raw = *cell.ext->inlineRaw;
        // An inline string is rich when its raw XML holds a run element, with or without
        // attributes.
        return raw.find("<r>") != std::string_view::npos || raw.find("<r ") != std::string_view::npos;
    }
    if (cell.tcode == Cell::typeShared) {
        const auto index = cell.sharedStringIndex(sst->size());
        return index && (*sst)[*index].isRich;
    }
    return false;
}

void FindEvaluator::storeMaster(std::string_view si, std::int64_t row, std::int64_t col, std::string_view text) {
    // A later master with the same si replaces the earlier one.
    masters.insert_or_assign(std::string(si), SharedMaster{row, col, std::string(text)});
}

NameSet FindEvaluator::protectedNames(const SourceWorkbook& workbook) {
    NameSet names;
    for (const auto& table : workbook.tableNames(workbook.worksheets())) names.insert(UnicodeText::caseInsensitiveKey(table));
    for (const auto& name : workbook.definedNames()) {
        // Names with the _xlnm prefix are not added to the protected names.
        if (!name.name.starts_with("_xlnm")) names.insert(UnicodeText::caseInsensitiveKey(name.name));
    }
    for (const auto& sheet : workbook.sheets()) names.insert(UnicodeText::caseInsensitiveKey(sheet.name));
    return names;
}

TextReplacer FindEvaluator::workbookReplacer(const TextReplacer& compiled, const SourceWorkbook& workbook) {
    // Works on a copy, so the compiled replacer is left unchanged, and its name sets are refilled
    // from this workbook.
    TextReplacer r = compiled;
    r.protectedNames = protectedNames(workbook);
    r.sheetNames.clear();
    for (const auto& sheet : workbook.sheets()) r.sheetNames.insert(UnicodeText::caseInsensitiveKey(sheet.name));
    r.tableNameSet.clear();
    for (const auto& table : workbook.tableNames(workbook.worksheets()))
        r.tableNameSet.insert(UnicodeText::caseInsensitiveKey(table));
    return r;
}

} // namespace Corvalen
