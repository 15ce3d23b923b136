/*
 * Supports converting CSV text into an output workbook: a new workbook built on a fixed theme, its
 * derived cell formats, and consumers that each take one parsed CSV record at a time.
 * gatherColumnEvidence and measureColumnWidths are passes that collect per-column evidence for
 * type inference and raw column widths. convertedRowCells turns records into cell rows using the
 * number rules and decimal marks reached from that evidence. generateConvertedRows drives a
 * CSVReader through one sheet's share of the data and hands rows on in batches of 16. Every
 * consumer skips records until the first one with a non-empty field and treats that record as the
 * header.
 */
#include "tools/convert/ConvertedSheets.h"
#include "package/XElement.h"
#include "package/XMLNamespaces.h"
#include "text/TextScan.h"
#include "base/CorvalenError.h"
#include "workbook/StyleBook.h"
#include "workbook/Theme.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace Corvalen {

namespace {

const Theme& convertedTheme() {
    // A function-local static, so the theme is built once, on first use.
    static const Theme theme({"FFFFFF", "000000", "E7E6E6", "44546A", "4472C4", "ED7D31", "A5A5A5", "FFC000", "5B9BD5",
                              "70AD47", "0563C1", "954F72"},
                             "Calibri Light", "Calibri");
    return theme;
}

inline constexpr std::int64_t maxRecordFields = 16'384;

// Unicode scalars of UTF-8 text (the reader hands over well-formed text).
std::size_t scalarCount(std::string_view text) {
    std::size_t n = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx); for example "é" is two
    // bytes and counts 1.
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The widest line in scalars; a CR LF pair is one character and does not split.
double textLength(std::string_view text) {
    // Without a line feed the whole text is one line, so the loop is skipped.
    if (text.find('\n') == std::string_view::npos) return static_cast<double>(scalarCount(text));
    std::size_t widest = 0, lineStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A line feed that directly follows a carriage return does not end a line here; for
        // "abc\nde" the lines are 3 and 2 scalars wide, giving 3.
        if (text[i] != '\n' || (i > 0 && text[i - 1] == '\r')) continue;
        widest = std::max(widest, scalarCount(text.substr(lineStart, i - lineStart)));
        lineStart = i + 1;
    }
    // The text after the last line break is the final line.
    widest = std::max(widest, scalarCount(text.substr(lineStart)));
    return static_cast<double>(widest);
}

bool allFieldsEmpty(const CSVRecord& record) { return !record.hasNonEmptyField(); }

bool isLeapYear(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::int64_t daysInMonth(std::int64_t y, std::int64_t m) {
    static constexpr std::int64_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be between 1 and 12, because it indexes the table with m - 1.
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

// The 1900-system serial of a calendar date, or none when the date is invalid or out of range.
std::optional<double> dateSerial(std::int64_t y, std::int64_t m, std::int64_t d, double time) {
    // The month is range-checked before daysInMonth is reached, and the short-circuit keeps an
    // invalid month from indexing its table. A day such as 31 April, or a year outside 1900 to
    // 9999, gives none.
    if (m < 1 || m > 12 || d < 1 || d > 31 || d > daysInMonth(y, m) || y < 1900 || y > 9999) return std::nullopt;
    std::int64_t s = TextParsing::daysFromCivil(y, m, d) + 25'569;
    if (s < 61) s -= 1; // the serials before March 1900 count the phantom February 29
    return static_cast<double>(s) + time;
}

} // namespace

ConvertedWorkbook newConvertedWorkbook(const FileCalls::FilePlace& url, const RunControl& control) {
    ConvertedWorkbook result;
    result.url = url;
    // The style book starts from an empty styleSheet element in the main namespace.
    const StyleBook book(XElement("styleSheet", {XAttr{"xmlns", std::string(XML::mainNamespace)}}),
                         convertedTheme());
    result.workbook = OutputWorkbook::init(result.url, book, false, std::nullopt);
    // Gives the workbook the run's cancellation check.
    result.workbook->setCancelled(control.isCancelled);
    return result;
}

ConvertedFormats convertedFormats(OutputWorkbook& workbook) {
    // The entries follow the Slot order of ConvertedFormats; the bold slot has no number format
    // (nullopt) and is the only one made bold.
    static constexpr std::array<std::optional<std::string_view>, 7> codes = {
        "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", std::nullopt, "0%", "0.00%", "[h]:mm", "[h]:mm:ss"};
    ConvertedFormats formats;
    for (std::size_t i = 0; i < codes.size(); ++i)
        formats.xf[i] = static_cast<std::int32_t>(
            workbook.styles().derivedXf(0, codes[i], std::nullopt, i == ConvertedFormats::bold, false));
    return formats;
}

// Formats are made on demand and cached by decimal count, so for example n = 3 asks once for
// "0.000" and then reuses that index.
std::int32_t decimalsStyle(std::int64_t n, ConvertedFormats& formats, OutputWorkbook& workbook) {
    if (const auto it = formats.decimals.find(n); it != formats.decimals.end()) return it->second;
    const std::string code = "0." + std::string(static_cast<std::size_t>(n), '0');
    const auto xf = static_cast<std::int32_t>(workbook.styles().derivedXf(0, code, std::nullopt, false, false));
    formats.decimals.emplace(n, xf);
    return xf;
}

void gatherColumnEvidence(const CSVRecord& record, EvidencePass& pass) {
    // Leading all-empty records are skipped entirely and are not counted.
    if (!pass.headerSeen && allFieldsEmpty(record)) return;
    ++pass.count;
    const bool header = !pass.headerSeen;
    pass.headerSeen = true;
    for (std::size_t j = 0; j < record.size(); ++j) {
        const std::string_view text = record[j];
        // Empty fields neither grow the evidence nor count as observed values, so the evidence can
        // be shorter than the widest record.
        if (text.empty()) continue;
        if (pass.evidence.size() < j + 1) pass.evidence.resize(j + 1);
        if (header)
            pass.evidence[j].header = std::string(text);
        else
            pass.evidence[j].observe(text);
    }
}

void measureColumnWidths(const CSVRecord& record, WidthPass& pass, bool autoFilter, bool inferTypes) {
    // A count of zero means no header has been taken yet; unlike the other passes, no separate
    // flag is kept.
    if (pass.count == 0 && allFieldsEmpty(record)) return;
    const bool header = pass.count == 0;
    ++pass.count;
    if (pass.raw.size() < record.size()) pass.raw.resize(record.size(), 0.0);
    for (std::size_t j = 0; j < record.size(); ++j) {
        const std::string_view text = record[j];
        if (text.empty()) continue;
        double length = textLength(text);
        if (header) {
            // Header text gets a margin of 4 with an auto filter and 2 without one.
            length += autoFilter ? 4 : 2;
        } else if (inferTypes && text.size() <= 40) {
            if (const auto date = TextParsing::parseDate(text)) {
                const double time = std::visit([](const auto& d) { return d.time; }, *date);
                length = std::max(length, time > 0 ? 19.0 : 10.0);
            }
        }
        pass.raw[j] = std::max(pass.raw[j], length);
    }
    // Stops the caller's reader once 2,000 records, the header included, have been measured.
    if (pass.count >= widthPassRecords) throw Enough{};
}

// A raw width of 5 rounds to 7 and is raised to 8.43; 20.4 gives 22; 70 is capped at 60.
double columnWidth(double raw) { return std::min(std::max(std::round(raw + 2), 8.43), 60.0); }

namespace {

GenCell inferredCell(std::string_view text, std::size_t column, ConvertedRows& state) {
    // Durations, numbers and dates all need an ASCII digit; words are text at once.
    if (!TextScan::hasASCIIDigit(text)) return GenCell::ofText(text, 0);
    static const TextParsing::NumberRules plainRules;
    // Columns beyond those with decided rules fall back to default rules and a dot decimal mark.
    const TextParsing::NumberRules& rules = column < state.rules->size() ? (*state.rules)[column] : plainRules;
    const TextParsing::Decimal mark =
        column < state.marks->size() ? (*state.marks)[column] : TextParsing::Decimal::dot;
    const auto& xf = state.formats->xf;
    if (rules.durationsAreTimes) {
        // The column was decided on its values without padding; read them the same way.
        if (const auto duration = TextParsing::parseDuration(TextScan::trimWhiteSpace(text))) {
            ++*state.converted;
            return GenCell::ofNumber(duration->days, xf[rules.durationSeconds ? ConvertedFormats::durationSeconds
                                                                              : ConvertedFormats::duration]);
        }
    }
    if (const auto number = TextParsing::parseNumber(text, mark, rules)) {
        ++*state.converted;
        if (number->isPercent)
            return GenCell::ofNumber(number->value, xf[number->decimals > 0 ? ConvertedFormats::percentDecimals
                                                                            : ConvertedFormats::percent]);
        // A number whose text passes isZeroPrefixedDigits gets a fixed-decimals format for its own
        // number of decimals.
        if (TextParsing::isZeroPrefixedDigits(text, number->decimals))
            return GenCell::ofNumber(number->value, decimalsStyle(number->decimals, *state.formats, *state.workbook));
        return GenCell::ofNumber(number->value, 0);
    }
    if (const auto date = TextParsing::parseDate(text)) {
        std::optional<double> serial;
        // An exact date goes straight to dateSerial, while an ambiguous one is converted only when
        // the column's rules settled day-first or month-first.
        if (const auto* exact = std::get_if<TextParsing::ExactDate>(&*date)) {
            serial = dateSerial(exact->y, exact->m, exact->d, exact->time);
        } else {
            const auto& ambiguous = std::get<TextParsing::AmbiguousDate>(*date);
            if (rules.datesAreDayFirst)
                serial = *rules.datesAreDayFirst ? dateSerial(ambiguous.y, ambiguous.b, ambiguous.a, ambiguous.time)
                                                 : dateSerial(ambiguous.y, ambiguous.a, ambiguous.b, ambiguous.time);
        }
        // An invalid date, such as day 31 of a 30-day month, gives no serial and stays text.
        if (serial) {
            ++*state.converted;
            const bool hasTime = std::visit([](const auto& d) { return d.time > 0; }, *date);
            return GenCell::ofNumber(*serial, xf[hasTime ? ConvertedFormats::dateTime : ConvertedFormats::date]);
        }
    }
    return GenCell::ofText(text, 0);
}

} // namespace

void convertedRowCells(const CSVRecord& record, ConvertedRows& state, OutputWorkbook::RowCallback row) {
    if (!state.headerSeen && allFieldsEmpty(record)) return;
    ++state.count;
    const bool header = !state.headerSeen;
    state.headerSeen = true;
    if (!header) {
        // The header is count 1, so the first data record is count 2 and gets index 0. Only data
        // indices in [start, end) give a row, while the header always gives one.
        const std::int64_t index = state.count - 2;
        if (index < state.start || index >= state.end) return;
    }
    // The field limit is enforced only for records this sheet keeps, so rows that belong to other
    // sheets never throw here.
    if (record.fieldCount() > static_cast<std::size_t>(maxRecordFields))
        throw CorvalenError::tooLarge(state.fileName + " has a row with " + std::to_string(record.fieldCount()) +
                                          " columns and Excel's limit is 16,384 columns.",
                                      "Check the delimiter and the file.")
            .naming(state.fileName);
    const CSVToXLSXOptions& options = *state.options;
    // The row buffer only grows; this row uses its first record.size() cells.
    if (state.cells.size() < record.size()) state.cells.resize(record.size());
    GenCell* const cells = state.cells.data();
    for (std::size_t j = 0; j < record.size(); ++j) {
        const std::string_view text = record[j];
        if (text.empty())
            cells[j] = GenCell::blank();
        else if (header)
            cells[j] = GenCell::ofText(text, options.boldHeader ? state.formats->xf[ConvertedFormats::bold] : 0);
        else if (!options.inferTypes)
            cells[j] = GenCell::ofText(text, 0);
        else
            cells[j] = inferredCell(text, j, state);
    }
    // The span points into state.cells and is only valid until the next call reuses that buffer.
    row(std::span<const GenCell>(cells, record.size()));
}

void generateConvertedRows(CSVReader& reader, std::string_view utf8, std::uint8_t delimiter, ConvertedRows& state,
                           OutputWorkbook::RowCallback row) {
    // Records are converted a batch at a time, each into a slot of its own (fields may point into
    // their record); the batch's texts are staged together before its rows are written, so that
    // their shared-string lookups go to memory side by side rather than one after another.
    constexpr std::size_t batchRows = 16;
    // Each slot keeps its own record and cells, because a record's fields may point into the
    // record and must outlive the conversion until the batch is written.
    struct Pending {
        CSVRecord record;
        std::vector<GenCell> cells;
        std::size_t size = 0;
    };
    std::array<Pending, batchRows> batch;
    std::size_t filled = 0;
    // Converts the record in the next free slot; the slot is taken when it gives a row. The
    // slot's cell buffer is lent to `state` meanwhile, so that convertedRowCells fills it.
    const auto convert = [&] {
        Pending& p = batch[filled];
        bool produced = false;
        // The swap lends the slot's buffer to state and takes it back after the call, so the cells
        // stay in the slot.
        std::swap(state.cells, p.cells);
        convertedRowCells(p.record, state, [&](std::span<const GenCell> cells) {
            p.size = cells.size();
            produced = true;
        });
        std::swap(state.cells, p.cells);
        // A record that gave no row leaves the slot free, and the next record is read into the
        // same slot.
        if (produced) ++filled;
    };
    const auto writeBatch = [&] {
        // Staging all of the batch's rows first, then writing them, is the ordering the block
        // comment above relies on.
        if (state.stageAhead)
            for (std::size_t k = 0; k < filled; ++k)
                state.workbook->stageGeneratedRow(std::span<const GenCell>(batch[k].cells.data(), batch[k].size));
        for (std::size_t k = 0; k < filled; ++k) row(std::span<const GenCell>(batch[k].cells.data(), batch[k].size));
        // Resetting filled here is what lets the loop refill the batch from slot 0.
        filled = 0;
    };
    if (state.start > 0) {
        // A second reader re-reads the header from its saved offset, so the shared reader stays
        // where the previous sheet stopped.
        CSVReader header(utf8.substr(state.headerAt), delimiter);
        if (header.next(batch[filled].record)) convert();
        // The data records before this sheet's share went to the earlier sheets.
        state.count = 1 + state.start;
    }
    // count - 1 is the number of data records counted so far, so the loop ends once the share
    // reaches end, or earlier when the text runs out.
    while (state.count - 1 < state.end) {
        if (filled == batchRows) writeBatch();
        // The offset is saved before each read until the header is taken, so afterwards it holds
        // the offset where the header record starts.
        if (!state.headerSeen) state.headerAt = reader.offset();
        if (!reader.next(batch[filled].record)) break;
        convert();
    }
    // Writes the final partial batch; with nothing filled it does nothing.
    writeBatch();
}

} // namespace Corvalen
