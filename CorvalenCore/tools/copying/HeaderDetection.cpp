/*
 * Finds a sheet's header row by streaming the sheet part through SheetPartReader callbacks, which
 * collect each row's non-empty cell texts. With a fixed row only that row is kept. Without one,
 * rows up to 30 that hold text are kept and the pick is made by a fill threshold. Reading stops
 * when a callback throws StopReading, either when a row past the needed one starts or when the
 * fixed row ends.
 */
#include "tools/copying/HeaderDetection.h"

#include "base/CorvalenError.h"
#include "package/XMLPushParser.h"
#include "sheet/SheetPartReader.h"
#include "text/TextParsing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Corvalen {

namespace {

// Ends the header scan once the row it needs has been read; never leaves this file.
struct StopReading {};

struct Row {
    std::int64_t number = 0;
    std::map<std::int64_t, std::string> cells;
};

// Rows below this number are the only candidates of the automatic detection.
constexpr std::int64_t automaticRowLimit = 30;

} // namespace

std::string headerText(const CellValue& value) {
    return TextParsing::normalizeSpaces(value.text(), true);
}

std::optional<HeaderInfo> detectHeader(const SourceWorkbook& workbook, const SheetRef& sheet,
                                       std::optional<std::int64_t> headerRow, FunctionRef<bool()> isCancelled) {
    const SharedStringList& sst = workbook.sharedStrings();
    std::vector<Row> kept;
    Row current;
    bool headerRowMet = false;

    // A row numbered past the needed one ends the scan before any of its cells are read.
    auto rowStart = [&](std::int64_t row, bool) {
        const std::int64_t last = headerRow ? *headerRow : automaticRowLimit;
        if (row > last) throw StopReading{};
        current.number = row;
        current.cells.clear();
        return true;
    };
    auto cell = [&](Cell& c) {
        std::string text = headerText(c.value(sst));
        if (!text.empty()) current.cells[c.col()] = std::move(text);
    };
    // With a fixed row every other row is dropped, and rowStart clears their cells; without one,
    // only rows holding text are kept.
    auto rowEnd = [&](std::int64_t row) {
        if (headerRow) {
            if (row == *headerRow) {
                kept.push_back(std::move(current));
                headerRowMet = true;
                throw StopReading{};
            }
            return;
        }
        if (!current.cells.empty()) kept.push_back(std::move(current));
        current = Row{};
    };
    SheetPartCallbacks callbacks;
    callbacks.rowStart = rowStart;
    callbacks.cell = cell;
    callbacks.rowEnd = rowEnd;

    SheetPartReader reader(callbacks);
    XMLPushParser parser(workbook.fileName() + ": " + sheet.part, reader);
    parser.fastCells = true;
    parser.skipSignal = &reader.skipSignal;
    try {
        workbook.package().parsePart(sheet.part, isCancelled, parser);
        // A part that ends early still yields the rows already read.
        try {
            parser.parse(true);
        } catch (const CorvalenError& error) {
            // Errors other than cancellation are swallowed so that the rows already read still
            // count; cancellation propagates.
            if (error.kind() == CorvalenError::Kind::cancelled) throw;
        }
    } catch (const StopReading&) {
    }

    if (headerRow) {
        HeaderInfo info{*headerRow, {}};
        // kept holds only the fixed row here; when that row never ended, the cells stay empty.
        if (headerRowMet) info.cells = std::move(kept.front().cells);
        return info;
    }
    if (kept.empty()) return std::nullopt;
    std::size_t most = 0;
    for (const Row& row : kept) most = std::max(most, row.cells.size());
    // If the fullest row has 5 texts, the threshold is max(2, ceil(3.0)) = 3. If it has 1, no row
    // reaches 2 and the first kept row is chosen.
    const auto threshold = std::max<std::size_t>(2, static_cast<std::size_t>(std::ceil(0.6 * static_cast<double>(most))));
    const auto header = std::find_if(kept.begin(), kept.end(), [&](const Row& row) { return row.cells.size() >= threshold; });
    Row& chosen = header == kept.end() ? kept.front() : *header;
    return HeaderInfo{chosen.number, std::move(chosen.cells)};
}

} // namespace Corvalen
