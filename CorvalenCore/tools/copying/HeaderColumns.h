#pragma once
// The column lists of the option panels' column pickers, and the key column Compare suggests.
#include "output/RunControl.h"
#include "workbook/SourceWorkbook.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Corvalen {

// One column of a sheet's header row.
struct ColumnInfo {
    std::int64_t index = 0; // 1-based; the pickers' identity of the column
    std::string header;     // the header cell's normalised text; empty when it has none

    // "A" for 1, "AA" for 27.
    std::string letters() const;
    // "C: Amount", or "Column C" without a header.
    std::string label() const;

    friend bool operator==(const ColumnInfo&, const ColumnInfo&) = default;
};

// The dimension ref a worksheet declares before its cell data, read from the start of its part
// with the workbook inspection's own scan handler; none when it is missing or cannot be read.
std::optional<std::string> scanSheetDimension(const SourceWorkbook& workbook, const SheetRef& sheet);

// The columns of one sheet: 1 up to the larger of the last header column and the dimension's last
// column, at most `limit`. `headerRow` 0 or less reads no header texts. Never throws: anything
// unreadable gives an empty list. Only `control.isCancelled` is used.
std::vector<ColumnInfo> headerColumns(const std::filesystem::path& file, const std::optional<std::string>& sheet,
                                      std::int64_t headerRow, std::int64_t limit, const RunControl& control);

// The key column Compare suggests: the first column whose header is a key word in both sheets at
// the same place and whose values below the header rows are present and unique in both. Never
// throws.
std::optional<std::int64_t> compareColumns(const std::filesystem::path& fileA, const std::filesystem::path& fileB,
                                           const std::optional<std::string>& sheetA,
                                           const std::optional<std::string>& sheetB, std::int64_t headerRows,
                                           std::int64_t maxRows, const RunControl& control);

} // namespace Corvalen
