#include "tools/clean/CleanSteps.h"

#include "text/TextParsing.h"
#include "tools/clean/SharedTextCache.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace Corvalen::CleanAnalyzer {

namespace {

// The text with plus and minus signs and spaces taken off both ends.
std::string_view withoutSignsAndSpaces(std::string_view text) {
    auto edge = [](char c) { return c == '+' || c == '-' || c == ' '; };
    while (!text.empty() && edge(text.front())) text.remove_prefix(1);
    while (!text.empty() && edge(text.back())) text.remove_suffix(1);
    return text;
}

// Twelve or more digits between signs and spaces: a code the number step leaves as text.
bool isLongDigitCode(std::string_view text) {
    const std::string_view core = withoutSignsAndSpaces(text);
    return core.size() >= 12 && isAsciiDigits(core);
}

bool hasCurrencyMarker(std::string_view text) {
    if (hasCurrencySymbol(text)) return true;
    if (text.find("USD") != std::string_view::npos || text.find("EUR") != std::string_view::npos) return true;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if ((text[i] == 'k' || text[i] == 'K') && (text[i + 1] == 'r' || text[i + 1] == 'R')) return true;
    return false;
}

std::string plural(std::int64_t n, std::string_view noun) {
    return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

} // namespace

// Printable ASCII without a space at either end (and, when collapsing, without two spaces in a
// row) is what normalizeSpaces gives back unchanged; most texts are so, and skip the copy.
bool plainlyClean(std::string_view text, bool collapse) {
    if (text.empty()) return true;
    if (text.front() == ' ' || text.back() == ' ') return false;
    char previous = 0;
    for (const char c : text) {
        if (c < ' ' || c > '~') return false;
        if (collapse && c == ' ' && previous == ' ') return false;
        previous = c;
    }
    return true;
}

void spacesStep(AnalysisState& s) {
    CellValue scratch;
    std::string cleaned, work; // reused: most changed texts fit them without a new allocation
    std::int64_t trimmed = 0;
    // A text that cleaning changes: trimmed unless the cell is left alone or holds mixed formatting.
    auto trim = [&](const Cell& cell, std::string_view text) {
        if (s.leftAlone(cell)) {
            if (isTableHeaderOrLabel(cell.row(), cell.col(), s.tables)) ++s.leftAloneTableCells;
            return;
        }
        if (isRichText(cell, s.grid)) {
            ++s.richNotTrimmed;
            return;
        }
        ++trimmed;
        if (s.sampling()) s.sample(address(cell.row(), cell.col()), "trim", std::string(text), cleaned);
        planEdit(cell, CellValue::string(cleaned), std::nullopt, s.plan.edits);
    };
    // A byte per shared string when the sheet repeats them: a text found clean is not read again.
    std::vector<std::uint8_t> clean(s.sharedStringSlots());
    for (const Cell& cell : s.grid.cells) {
        s.poll();
        if (cell.formula()) continue;
        const AnalysisState::View value = s.ownView(cell, scratch);
        if (value.kind != CellValue::Kind::string) continue;
        std::uint8_t* known = value.isShared() && value.shared < clean.size() ? &clean[value.shared] : nullptr;
        if (known && *known) continue;
        if (!plainlyClean(value.text, s.options.collapseInnerSpaces)) {
            TextParsing::normalizeSpacesInto(value.text, s.options.collapseInnerSpaces, cleaned, work);
            if (cleaned != value.text) {
                trim(cell, value.text);
                continue;
            }
        }
        if (known) *known = 1;
    }
    if (trimmed > 0) s.count("trimmed", trimmed);
}

namespace {

// What the number step reads from one text in a column that reads numbers.
struct NumberReading {
    double value = 0;
    std::int32_t decimals = 0;
    bool number = false;
    bool isPercent = false;
    bool longDigitCode = false;
    bool currency = false;
    bool zeroPrefixed = false;
};

NumberReading readNumber(std::string_view text, const TextParsing::ColumnPlan& plan) {
    NumberReading r;
    const auto number = TextParsing::parseNumber(text, plan.mark, plan.rules);
    if (!number) {
        r.longDigitCode = isLongDigitCode(text);
        return r;
    }
    r.number = true;
    r.value = number->value;
    r.isPercent = number->isPercent;
    r.decimals = static_cast<std::int32_t>(std::clamp<std::int64_t>(number->decimals, 0, INT32_MAX));
    r.currency = hasCurrencyMarker(text);
    r.zeroPrefixed = !number->isPercent && TextParsing::isZeroPrefixedDigits(text, number->decimals);
    return r;
}

// The observations of one step's shared strings, each read once: a byte per string names its
// observation among the few distinct ones.
class SharedObservations {
public:
    explicit SharedObservations(std::size_t strings) : slots_(strings) {}

    // Observes `text`, the shared string at `index`, in `e`.
    void observe(TextParsing::ColumnEvidence& e, std::uint32_t index, std::string_view text) {
        std::uint8_t& slot = slots_[index];
        if (slot != 0) {
            const auto o = kinds_[slot - 1];
            if (!e.wantsFirsts(o)) return e.add(o);
        }
        fresh_ = TextParsing::ColumnEvidence{};
        const auto o = fresh_.observeFresh(text);
        e.add(o, &fresh_);
        if (slot != 0) return;
        const auto known = std::find(kinds_.begin(), kinds_.end(), o);
        if (known != kinds_.end()) slot = static_cast<std::uint8_t>(known - kinds_.begin() + 1);
        else if (kinds_.size() < 255) {
            kinds_.push_back(o);
            slot = static_cast<std::uint8_t>(kinds_.size());
        }
    }

private:
    std::vector<std::uint8_t> slots_; // 0 for a string not yet observed, else its place in kinds_ plus one
    std::vector<TextParsing::ColumnEvidence::Observation> kinds_;
    TextParsing::ColumnEvidence fresh_;
};

} // namespace

void numbersStep(AnalysisState& s) {
    std::optional<TextParsing::Decimal> fixed;
    if (s.options.decimalMark == CleanOptions::DecimalMark::dot) fixed = TextParsing::Decimal::dot;
    if (s.options.decimalMark == CleanOptions::DecimalMark::comma) fixed = TextParsing::Decimal::comma;

    std::map<std::int64_t, TextParsing::ColumnEvidence> evidence;
    // Each column's evidence, then its plan, by column number, so that a cell finds its own at once.
    std::vector<TextParsing::ColumnEvidence*> evidenceOf(static_cast<std::size_t>(std::max<std::int64_t>(s.grid.maxCol, 0)) + 1);
    CellValue scratch;
    {
        // A byte per shared string, when the sheet repeats them.
        std::optional<SharedObservations> shared;
        if (const std::size_t slots = s.sharedStringSlots()) shared.emplace(slots);
        for (std::size_t place = 0, cells = s.grid.cells.size(); place < cells; ++place) {
            const Cell& cell = s.grid.cells[place];
            s.poll();
            if (cell.formula()) continue;
            const AnalysisState::View value = s.currentViewAt(place, scratch);
            if (value.kind != CellValue::Kind::string) continue;
            const auto col = static_cast<std::size_t>(cell.col());
            if (col >= evidenceOf.size()) evidenceOf.resize(col + 1);
            TextParsing::ColumnEvidence*& known = evidenceOf[col];
            if (!known) known = &evidence[cell.col()];
            TextParsing::ColumnEvidence& e = *known;
            if (s.leftAlone(cell)) e.header = std::string(value.text);
            else if (shared && value.isShared()) shared->observe(e, value.shared, value.text);
            else e.observe(value.text);
        }
    }

    const auto dots = static_cast<std::int64_t>(dotColumns(evidence).size());
    const auto commas = static_cast<std::int64_t>(commaColumns(evidence).size());
    std::vector<std::optional<TextParsing::ColumnPlan>> plans(evidenceOf.size());
    for (const auto& [col, e] : evidence) {
        const std::string label = "Column " + A1::columnLetters(col);
        TextParsing::ColumnPlan plan =
            TextParsing::planColumn(e, dots, commas, fixed, s.options.longDigitsAsNumbers, label);
        // The date step reads and reports the column's dates itself, so the number decision's
        // notes on them would contradict what it does.
        if (plan.note && !(s.options.standardiseDates && plan.note->aboutDates))
            s.note(plan.note->severity, plan.note->text);
        plans[static_cast<std::size_t>(col)] = std::move(plan);
    }

    // Per column, since the reading depends on the column's plan; bounded, so a column of distinct
    // texts costs no more than a table of the limit's size.
    constexpr std::size_t readingsPerColumn = 2048;
    std::vector<SharedTextCache<NumberReading>> readings;
    readings.reserve(plans.size());
    for (std::size_t k = 0; k < plans.size(); ++k) readings.emplace_back(readingsPerColumn);
    std::int64_t converted = 0;
    for (std::size_t place = 0, cells = s.grid.cells.size(); place < cells; ++place) {
        const Cell& cell = s.grid.cells[place];
        s.poll();
        // A column without a plan held no text: its cells are not read again.
        const auto col = static_cast<std::size_t>(cell.col());
        if (cell.formula() || col >= plans.size() || !plans[col]) continue;
        const AnalysisState::View value = s.currentViewAt(place, scratch);
        if (value.kind != CellValue::Kind::string) continue;
        const std::optional<TextParsing::ColumnPlan>& found = plans[col];
        const TextParsing::ColumnPlan& plan = *found;
        // A column kept as text reads no number: its cells only count long digit codes, and the
        // tests of the cell itself wait until one would.
        if (plan.rules.keepText && !plan.rules.durationsAreTimes) {
            if (isLongDigitCode(value.text) && !isRichText(cell, s.grid) && !s.leftAlone(cell)) ++s.longDigitCodes;
            continue;
        }
        if (isRichText(cell, s.grid) || s.leftAlone(cell)) continue;
        // The edit below may move the texts of edits, so such a text is copied first.
        std::string copy;
        const std::string_view text = value.edited ? std::string_view(copy.assign(value.text)) : value.text;

        if (plan.rules.durationsAreTimes) {
            if (const auto duration = TextParsing::parseDuration(text)) {
                ++converted;
                if (s.sampling())
                    s.sample(address(cell.row(), cell.col()), "number", std::string(text),
                             Cell::numberText(duration->days));
                planEdit(cell, CellValue::number(duration->days),
                         std::string(plan.rules.durationSeconds ? "[h]:mm:ss" : "[h]:mm"), s.plan.edits);
                continue;
            }
        }
        NumberReading reading;
        if (const NumberReading* known = value.isShared() ? readings[col].find(value.shared) : nullptr) {
            reading = *known;
        } else {
            reading = readNumber(text, plan);
            if (value.isShared()) readings[col].insert(value.shared, reading);
        }
        if (!reading.number) {
            if (reading.longDigitCode) ++s.longDigitCodes;
            continue;
        }
        if (reading.currency) ++s.currencyValues;
        std::optional<std::string> numFmt;
        if (reading.isPercent) numFmt = reading.decimals >= 1 ? "0.00%" : "0%";
        else if (reading.zeroPrefixed) numFmt = "0." + std::string(static_cast<std::size_t>(reading.decimals), '0');
        else if (isTextFormat(cell.style(), s.textFormatCache, *s.workbook.styles()))
            numFmt = "General";
        ++converted;
        if (s.sampling())
            s.sample(address(cell.row(), cell.col()), "number", std::string(text), Cell::numberText(reading.value));
        planEdit(cell, CellValue::number(reading.value), std::move(numFmt), s.plan.edits);
    }
    if (converted > 0) s.count("textToNumber", converted);
}

void endNotes(AnalysisState& s) {
    if (const std::int64_t n = s.currencyValues; n > 0)
        s.note(NoteSeverity::info, plural(n, "value") +
                                       " had a currency symbol that was removed when the text became a number. The "
                                       "cells are not formatted as currency.");
    if (const std::int64_t n = s.longDigitCodes; n > 0)
        s.note(NoteSeverity::info,
               plural(n, "long digit code") + " (12 digits or more, such as barcodes or account numbers) " +
                   (n == 1 ? "was" : "were") +
                   " kept as text so Excel does not show them as 4.79E+12. If they are amounts, turn on \"Read long "
                   "digit strings as numbers\".");
    if (const std::int64_t n = s.leftAloneTableCells; n > 0)
        s.note(NoteSeverity::info, std::to_string(n) +
                                       " table header or total label cell(s) were left as they are, because Excel "
                                       "needs them to match the table definition.");
    if (const std::int64_t n = s.richNotTrimmed; n > 0)
        s.note(NoteSeverity::warning,
               std::to_string(n) + " cell(s) with mixed text formatting were not trimmed, to keep their formatting.");
}

CleanPlan analyze(const SheetGrid& grid, const SourceWorkbook& workbook, const std::string& file,
                  const CleanOptions& options, const std::vector<TableRange>& tables, std::size_t sampleLimit,
                  CancelTest isCancelled) {
    AnalysisState s(grid, workbook, file, options, tables, sampleLimit, isCancelled);
    s.plan.edits.usePositions(grid.cells);
    s.dateKinds = workbook.styles()->dateKinds(isCancelled);
    if (options.trimSpaces) spacesStep(s);
    if (options.textNumbersToNumbers) numbersStep(s);
    if (options.standardiseDates) datesStep(s);
    if (options.unmergeAndFill) mergesStep(s);
    if (!options.fillDownColumns.empty()) fillDownStep(s);
    rowsAndColumnsStep(s);
    countUnfilledMergeCells(s);
    endNotes(s);
    s.plan.edits.finish();
    return std::move(s.plan);
}

} // namespace Corvalen::CleanAnalyzer
