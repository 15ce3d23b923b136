#include "tools/clean/CleanSteps.h"
#include "tools/clean/SharedTextCache.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <variant>
#include <vector>

namespace Corvalen::CleanAnalyzer {

namespace {

enum class Order { dayFirst, monthFirst, undecided };

// What the date step learns of one column that holds dates.
struct DateColumn {
    bool dayProof = false;
    bool monthProof = false;
    std::int64_t leftAsText = 0;
    Order order = Order::undecided;
    bool mixed = false;
};

// A converted date that may become a sample: samples go column by column, each column in the
// grid's order, so only the first ones in that order are kept.
struct Candidate {
    std::int64_t col = 0;
    std::size_t place = 0; // in the grid's order
    std::int64_t row = 0;
    std::string before;
    bool operator<(const Candidate& other) const {
        return col != other.col ? col < other.col : place < other.place;
    }
};

// A date reading held small: a shared string read as a date keeps it for its next cells.
struct HeldDate {
    double time = 0;
    std::int32_t y = 0;
    std::int16_t first = 0, second = 0; // month and day, or the two numbers as written
    bool ambiguous = false;

    // The reading held, unless a number does not fit.
    static std::optional<HeldDate> of(const TextParsing::ParsedDate& date) {
        auto fits = [](std::int64_t v, std::int64_t limit) { return v >= -limit && v <= limit; };
        HeldDate held;
        std::int64_t y = 0, first = 0, second = 0;
        if (const auto* exact = std::get_if<TextParsing::ExactDate>(&date)) {
            y = exact->y, first = exact->m, second = exact->d, held.time = exact->time;
        } else {
            const auto& amb = std::get<TextParsing::AmbiguousDate>(date);
            y = amb.y, first = amb.a, second = amb.b, held.time = amb.time, held.ambiguous = true;
        }
        if (!fits(y, INT32_MAX) || !fits(first, INT16_MAX) || !fits(second, INT16_MAX)) return std::nullopt;
        held.y = static_cast<std::int32_t>(y);
        held.first = static_cast<std::int16_t>(first);
        held.second = static_cast<std::int16_t>(second);
        return held;
    }
    TextParsing::ParsedDate date() const {
        if (ambiguous) return TextParsing::AmbiguousDate{first, second, y, time};
        return TextParsing::ExactDate{y, first, second, time};
    }
};

} // namespace

void datesStep(AnalysisState& s) {
    CellValue scratch;
    // What each shared string read as, when the sheet repeats them (a byte a string): most are no
    // date, and the readings of dates are held in a bounded table.
    enum Read : std::uint8_t { unread, noDate, held, notHeld };
    std::vector<std::uint8_t> read(s.sharedStringSlots());
    SharedTextCache<HeldDate> dates(8192);
    // The date reading of a cell the step looks at, if its current text is a date.
    auto readingOf = [&](std::size_t place) -> std::optional<TextParsing::ParsedDate> {
        const Cell& cell = s.grid.cells[place];
        if (cell.formula()) return std::nullopt;
        const AnalysisState::View value = s.currentViewAt(place, scratch);
        if (value.kind != CellValue::Kind::string || s.leftAlone(cell)) return std::nullopt;
        if (!value.isShared() || read.empty()) return TextParsing::parseDate(value.text);
        std::uint8_t& known = read[value.shared];
        if (known == noDate) return std::nullopt;
        if (known == held)
            if (const HeldDate* date = dates.find(value.shared)) return date->date();
        auto date = TextParsing::parseDate(value.text);
        if (known != unread) return date;
        known = noDate;
        if (date) {
            known = notHeld;
            if (const auto kept = HeldDate::of(*date); kept && dates.insert(value.shared, *kept)) known = held;
        }
        return date;
    };

    // First the proofs of each column's order, unless the order is chosen; the dates are read again
    // to convert them, which costs less than keeping every reading.
    const bool chosenOrder = s.options.dateOrder != CleanOptions::DateOrder::automatic;
    std::map<std::int64_t, DateColumn> columns;
    for (std::size_t place = 0, cells = chosenOrder ? 0 : s.grid.cells.size(); place < cells; ++place) {
        const Cell& cell = s.grid.cells[place];
        s.poll();
        const auto reading = readingOf(place);
        if (!reading) continue;
        DateColumn& column = columns[cell.col()];
        if (const auto* amb = std::get_if<TextParsing::AmbiguousDate>(&*reading)) {
            column.dayProof = column.dayProof || amb->a > 12;
            column.monthProof = column.monthProof || amb->b > 12;
        }
    }
    for (auto& [col, column] : columns) {
        if (s.options.dateOrder == CleanOptions::DateOrder::dayFirst) column.order = Order::dayFirst;
        else if (s.options.dateOrder == CleanOptions::DateOrder::monthFirst) column.order = Order::monthFirst;
        else if (column.dayProof && column.monthProof) column.mixed = true;
        else if (column.dayProof) column.order = Order::dayFirst;
        else if (column.monthProof) column.order = Order::monthFirst;
    }

    const std::size_t sampleRoom = s.sampleLimit - std::min(s.sampleLimit, s.plan.samples.size());
    std::vector<Candidate> candidates; // a heap of the first ones, the last of them on top
    std::int64_t converted = 0;
    const Order chosen = s.options.dateOrder == CleanOptions::DateOrder::dayFirst ? Order::dayFirst : Order::monthFirst;
    for (std::size_t place = 0, cells = columns.empty() && !chosenOrder ? 0 : s.grid.cells.size(); place < cells;
         ++place) {
        const Cell& cell = s.grid.cells[place];
        s.poll();
        const auto reading = readingOf(place);
        if (!reading) continue;
        DateColumn& column = columns[cell.col()];
        if (chosenOrder) column.order = chosen;
        if (column.mixed) continue;
        std::int64_t y = 0, m = 0, day = 0;
        double time = 0;
        if (const auto* exact = std::get_if<TextParsing::ExactDate>(&*reading)) {
            y = exact->y, m = exact->m, day = exact->d, time = exact->time;
        } else {
            const auto& amb = std::get<TextParsing::AmbiguousDate>(*reading);
            y = amb.y, time = amb.time;
            if (column.order == Order::dayFirst) m = amb.b, day = amb.a;
            else if (column.order == Order::monthFirst) m = amb.a, day = amb.b;
            else if (amb.a == amb.b) m = day = amb.a;
            else {
                ++column.leftAsText;
                continue;
            }
        }
        const auto serial = TextParsing::excelSerial(y, m, day, s.workbook.date1904(), time);
        if (!serial) {
            ++column.leftAsText;
            continue;
        }
        const Candidate key{cell.col(), place, 0, {}};
        if (candidates.size() < sampleRoom || (!candidates.empty() && key < candidates.front())) {
            // The text read is the cell's current value until the edit below.
            candidates.push_back(Candidate{cell.col(), place, cell.row(), std::string(s.currentViewAt(place, scratch).text)});
            std::push_heap(candidates.begin(), candidates.end());
            if (candidates.size() > sampleRoom) {
                std::pop_heap(candidates.begin(), candidates.end());
                candidates.pop_back();
            }
        }
        ++converted;
        planEdit(cell, CellValue::number(*serial), s.options.dateFormat, s.plan.edits);
    }
    if (converted > 0) s.count("dates", converted);
    std::sort_heap(candidates.begin(), candidates.end());
    for (Candidate& c : candidates) s.sample(address(c.row, c.col), "date", std::move(c.before), s.options.dateFormat);

    for (const auto& [col, column] : columns) {
        const std::string letters = A1::columnLetters(col);
        if (column.mixed)
            s.note(NoteSeverity::warning,
                   "Column " + letters + " mixes day-first and month-first dates; its dates were left as they are.");
        else if (column.leftAsText > 0)
            s.note(NoteSeverity::warning, std::to_string(column.leftAsText) + " date(s) in column " + letters +
                                              " are ambiguous (day or month first) and were left as text. Choose "
                                              "day-first or month-first to convert them.");
    }

    for (const Cell& cell : s.grid.cells) {
        s.poll();
        if (cell.formula()) continue;
        if (cell.style() < 0 || static_cast<std::size_t>(cell.style()) >= s.dateKinds.size()) continue;
        if (s.dateKinds[static_cast<std::size_t>(cell.style())] != NumFmt::DateKind::date) continue;
        if (s.plan.edits.find(cell) || s.leftAlone(cell)) continue;
        if (s.ownView(cell, scratch).kind != CellValue::Kind::number) continue;
        s.plan.reformatDates = true;
        s.count("dateFormats");
    }
}

} // namespace Corvalen::CleanAnalyzer
