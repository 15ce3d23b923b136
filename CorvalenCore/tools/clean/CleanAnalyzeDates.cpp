#include "tools/clean/CleanSteps.h"

#include <map>
#include <variant>

namespace Corvalen::CleanAnalyzer {

namespace {

struct DateText {
    const Cell* cell;
    TextParsing::ParsedDate reading;
};

enum class Order { dayFirst, monthFirst, undecided };

} // namespace

void datesStep(AnalysisState& s) {
    std::map<std::int64_t, std::vector<DateText>> byColumn;
    CellValue scratch;
    for (const Cell& cell : s.grid.cells) {
        s.poll();
        if (cell.formula()) continue;
        const AnalysisState::View value = s.currentView(cell, scratch);
        if (value.kind != CellValue::Kind::string || s.leftAlone(cell)) continue;
        if (auto reading = TextParsing::parseDate(value.text))
            byColumn[cell.col()].push_back(DateText{&cell, *reading});
    }

    for (const auto& [col, readings] : byColumn) {
        const std::string letters = A1::columnLetters(col);
        Order order = Order::undecided;
        if (s.options.dateOrder == CleanOptions::DateOrder::dayFirst) order = Order::dayFirst;
        else if (s.options.dateOrder == CleanOptions::DateOrder::monthFirst) order = Order::monthFirst;
        else {
            bool dayProof = false;
            bool monthProof = false;
            for (const DateText& d : readings)
                if (const auto* amb = std::get_if<TextParsing::AmbiguousDate>(&d.reading)) {
                    dayProof = dayProof || amb->a > 12;
                    monthProof = monthProof || amb->b > 12;
                }
            if (dayProof && monthProof) {
                s.note(NoteSeverity::warning,
                       "Column " + letters + " mixes day-first and month-first dates; its dates were left as they are.");
                continue;
            }
            if (dayProof) order = Order::dayFirst;
            else if (monthProof) order = Order::monthFirst;
        }

        std::int64_t leftAsText = 0;
        for (const DateText& d : readings) {
            s.poll();
            std::int64_t y = 0, m = 0, day = 0;
            double time = 0;
            if (const auto* exact = std::get_if<TextParsing::ExactDate>(&d.reading)) {
                y = exact->y, m = exact->m, day = exact->d, time = exact->time;
            } else {
                const auto& amb = std::get<TextParsing::AmbiguousDate>(d.reading);
                y = amb.y, time = amb.time;
                if (order == Order::dayFirst) m = amb.b, day = amb.a;
                else if (order == Order::monthFirst) m = amb.a, day = amb.b;
                else if (amb.a == amb.b) m = day = amb.a;
                else {
                    ++leftAsText;
                    continue;
                }
            }
            const auto serial = TextParsing::excelSerial(y, m, day, s.workbook.date1904(), time);
            if (!serial) {
                ++leftAsText;
                continue;
            }
            // The sample shows the text read, which is the cell's current value until the edit below.
            if (s.sampling())
                s.sample(address(d.cell->row(), d.cell->col()), "date", std::string(s.currentView(*d.cell, scratch).text),
                         s.options.dateFormat);
            s.count("dates");
            planEdit(*d.cell, CellValue::number(*serial), s.options.dateFormat, s.plan.edits);
        }
        if (leftAsText > 0)
            s.note(NoteSeverity::warning, std::to_string(leftAsText) + " date(s) in column " + letters +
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
