#pragma once
// The generated workbook the benches share, written by libxlsxwriter (CommonWriter.h): one sheet
// "Data" of ten columns (a unique text, a text of 20, a date, and seven numbers, integers and
// decimals), optionally under a row of headings.

#include "CommonWriter.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace BenchSupport {

inline void writeTenColumnSheet(lxw_workbook* workbook, const char* name, std::int64_t rows, bool headings) {
    constexpr int columns = 10;
    static const char* const words[] = {"north", "south", "east",  "west",   "alpha",   "beta", "gamma",
                                        "delta", "red",   "blue",  "green",  "amber",   "open", "closed",
                                        "pending", "done", "low",  "high",   "mid",     "n/a"};
    static const char* const titles[columns] = {"Item", "Word", "Date", "N1", "N2", "N3", "N4", "N5", "N6", "N7"};
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, name);
    lxw_format* date = numberFormat(workbook, "yyyy-mm-dd");
    lxw_row_t row = 0;
    if (headings) {
        for (lxw_col_t c = 0; c < columns; ++c) worksheet_write_string(sheet, row, c, titles[c], nullptr);
        ++row;
    }
    char text[32];
    for (std::int64_t r = 0; r < rows; ++r, ++row) {
        std::snprintf(text, sizeof text, "item %lld", static_cast<long long>(r));
        worksheet_write_string(sheet, row, 0, text, nullptr);
        worksheet_write_string(sheet, row, 1, words[r % 20], nullptr);
        worksheet_write_number(sheet, row, 2, 40'000.0 + static_cast<double>(r % 9'000), date);
        for (lxw_col_t c = 3; c < columns; ++c)
            worksheet_write_number(sheet, row, c, c % 2 == 0 ? static_cast<double>(r * c) : static_cast<double>(r) / 8.0 + c,
                                   nullptr);
    }
}

// The cached workbook of `rows` data rows, headings above them or not.
inline std::filesystem::path tenColumnWorkbook(std::int64_t rows, bool headings) {
    const std::string name = "ten-columns-" + std::to_string(rows) + (headings ? "-headings" : "");
    return commonWriterInput(name, [&](lxw_workbook* workbook) { writeTenColumnSheet(workbook, "Data", rows, headings); });
}

} // namespace BenchSupport
