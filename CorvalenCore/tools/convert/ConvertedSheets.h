#pragma once
// The pieces of the CSV-to-workbook run: the converted workbook and its cell formats, and the
// record consumers of the run's passes over one file.
#include "output/OutputWorkbook.h"
#include "output/RunControl.h"
#include "text/CSVReader.h"
#include "text/TextParsing.h"
#include "tools/convert/Convert.h"
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

struct ConvertedWorkbook {
    std::unique_ptr<OutputWorkbook> workbook;
    FileCalls::FilePlace url; // temporary, journalled
};

// A new workbook at the temporary `url`, with the built-in theme's style book and the run's
// cancellation. Throws what OutputWorkbook::init throws.
ConvertedWorkbook newConvertedWorkbook(const FileCalls::FilePlace& url, const RunControl& control);

// The cell formats of one file: the seven derived formats and the fixed-decimals cache.
struct ConvertedFormats {
    enum Slot { date, dateTime, bold, percent, percentDecimals, duration, durationSeconds };
    std::array<std::int32_t, 7> xf{};
    std::map<std::int64_t, std::int32_t> decimals; // number of decimals -> cell format
};
// Requests the seven formats in their fixed order; the cache starts empty.
ConvertedFormats convertedFormats(OutputWorkbook& workbook);
// The cell format "0." followed by n zeros (n from 1 to 15).
std::int32_t decimalsStyle(std::int64_t n, ConvertedFormats& formats, OutputWorkbook& workbook);

// Records before the first one holding a non-empty field are ignored by every pass; that record
// is the header; every later record counts, empty ones included.
struct EvidencePass {
    bool headerSeen = false;
    std::int64_t count = 0;
    std::vector<TextParsing::ColumnEvidence> evidence;
};
void gatherColumnEvidence(const CSVRecord& record, EvidencePass& pass);

// Thrown by the width pass to stop its reader once it has seen enough records.
struct Enough {};
inline constexpr std::int64_t widthPassRecords = 2'000;
struct WidthPass {
    std::int64_t count = 0;
    std::vector<double> raw;
};
void measureColumnWidths(const CSVRecord& record, WidthPass& pass, bool autoFilter, bool inferTypes);
// The column width of a raw width: the text plus margin, between 8.43 and 60.
double columnWidth(double raw);

inline constexpr std::int64_t dataRowsPerSheet = 1'048'575;

// The state of one sheet's row generator.
struct ConvertedRows {
    bool headerSeen = false;
    std::int64_t count = 0;
    std::int64_t start = 0; // data indices [start, end)
    std::int64_t end = 0;
    std::string fileName;
    const CSVToXLSXOptions* options = nullptr;
    ConvertedFormats* formats = nullptr;
    const std::vector<TextParsing::Decimal>* marks = nullptr;
    const std::vector<TextParsing::NumberRules>* rules = nullptr;
    std::int64_t* converted = nullptr; // values that became numbers or dates, per file
    OutputWorkbook* workbook = nullptr;
    std::size_t headerAt = 0; // byte offset of the header record, once it was read
    std::vector<GenCell> cells; // reused row buffer
    // The rows go to `workbook`'s writer: generateConvertedRows converts them a batch ahead and
    // stages their texts there.
    bool stageAhead = false;
};
// Turns one record into at most one row. Throws tooLarge for a record of more than 16,384 fields
// that this sheet takes.
void convertedRowCells(const CSVRecord& record, ConvertedRows& state, OutputWorkbook::RowCallback row);
// One sheet's rows: `reader` stands where the previous sheet of the file stopped (at the start
// for the first); a later sheet first repeats the header read again from `state.headerAt`, then
// every sheet takes data records until it holds its share or the text ends.
void generateConvertedRows(CSVReader& reader, std::string_view utf8, std::uint8_t delimiter, ConvertedRows& state,
                           OutputWorkbook::RowCallback row);

} // namespace Corvalen
