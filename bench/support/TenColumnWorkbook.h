#pragma once
// The generated workbook the benches share: one sheet "Data" of ten columns (a unique text, a text
// of 20, a date, and seven numbers, integers and decimals), optionally under a row of headings.

#include "output/OutputFiles.h"
#include "output/OutputWorkbook.h"
#include "workbook/StyleBook.h"
#include "workbook/Theme.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace BenchSupport {

inline void generateTenColumnWorkbook(const std::filesystem::path& folder, const std::string& name, std::int64_t rows,
                                      bool headings) {
    using namespace Corvalen;
    constexpr int columns = 10;
    static const char* const words[] = {"north", "south", "east",  "west",   "alpha",   "beta", "gamma",
                                        "delta", "red",   "blue",  "green",  "amber",   "open", "closed",
                                        "pending", "done", "low",  "high",   "mid",     "n/a"};
    static const char* const titles[columns] = {"Item", "Word", "Date", "N1", "N2", "N3", "N4", "N5", "N6", "N7"};
    const auto base = StyleBook::load(std::nullopt, Theme::builtIn(), "styles");
    const std::filesystem::path temp = OutputFiles::temporaryURL(folder);
    auto workbook = OutputWorkbook::init(temp, *base, false, std::nullopt);
    const auto dateStyle = static_cast<std::int32_t>(workbook->styles().derivedXf(0, "yyyy-mm-dd", std::nullopt, false, false));
    char text[32];
    std::vector<GenCell> cells(columns);
    auto producer = [&](OutputWorkbook::RowCallback emit) {
        if (headings) {
            for (int c = 0; c < columns; ++c) cells[c] = GenCell::ofText(titles[c]);
            emit(cells);
        }
        for (std::int64_t r = 0; r < rows; ++r) {
            const int n = std::snprintf(text, sizeof text, "item %lld", static_cast<long long>(r));
            cells[0] = GenCell::ofText(std::string_view(text, static_cast<std::size_t>(n)));
            cells[1] = GenCell::ofText(words[r % 20]);
            cells[2] = GenCell::ofNumber(40'000.0 + static_cast<double>(r % 9'000), dateStyle);
            for (int c = 3; c < columns; ++c)
                cells[c] = GenCell::ofNumber(c % 2 == 0 ? static_cast<double>(r * c) : static_cast<double>(r) / 8.0 + c);
            emit(cells);
        }
    };
    const std::vector<double> widths(columns, 12);
    workbook->addGeneratedSheet("Data", widths, 1, 0, producer);
    workbook->finish();
    OutputFiles::commit(temp, folder, name, "xlsx", {});
}

} // namespace BenchSupport
