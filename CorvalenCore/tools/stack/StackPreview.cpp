/*
 * Builds the preview of a Stack run without writing anything. Each input workbook is opened, and
 * each chosen sheet gets a detected header, its headerless columns named from the first maxRows
 * rows, and a row estimate from its dimension. Any failure in a workbook or sheet becomes a note
 * or an absent value instead of an exception, so the preview carries on. The headers then go
 * through unionColumns, the same union the run uses. Each source is compared with the sources
 * before it to list its new and missing columns.
 */
#include "tools/stack/ColumnUnion.h"
#include "tools/stack/StackOptions.h"
#include "tools/stack/StackSheets.h"
#include "tools/stack/UnnamedColumns.h"

#include "platform/FileIO.h"
#include "workbook/A1.h"
#include "workbook/SourceWorkbook.h"
#include "workbook/WorkbookInspection.h"

#include <algorithm>
#include <set>

namespace Corvalen {

namespace {

using Severity = ReportNote::Severity;

// One sheet that had a usable header, with its columns already completed by the naming of unnamed
// columns. A sheet without a header gets a note and no entry, so entry i lines up with
// columns.perSource[i].
struct Entry {
    std::string file;
    std::string sheet;
    HeaderInfo header;
    std::optional<std::int64_t> rows;
};

// Data rows below the header as the sheet's dimension claims them; none without a readable one.
std::optional<std::int64_t> estimatedRows(const SourceWorkbook& workbook, const SheetRef& sheet, std::int64_t headerRow) {
    const std::optional<std::string> ref = WorkbookInspection::scanDimension(workbook.package(), sheet.part);
    if (!ref) return std::nullopt;
    const std::optional<CellRange> range = A1::parseRange(*ref);
    if (!range) return std::nullopt;
    // A dimension of A1:F120 with the header on row 3 gives 117. A header below the last claimed
    // row gives 0 rather than a negative count.
    return std::max<std::int64_t>(0, range->r2 - headerRow);
}

// The entries of one workbook; false when it could not be opened.
void previewWorkbook(const std::filesystem::path& input, const StackOptions& options, std::int64_t maxRows,
                     const RunControl& control, std::vector<Entry>& entries, std::vector<ReportNote>& notes) {
    const std::string file = FileIO::displayName(input);
    std::shared_ptr<SourceWorkbook> workbook;
    try {
        // A failure to open, of whatever type, becomes one warning, and the workbook adds no
        // entries.
        workbook = SourceWorkbook::open(input);
    } catch (...) {
        notes.push_back({Severity::warning, file, std::nullopt, "This file could not be read."});
        return;
    }
    auto cancelled = [&control] { return control.isCancelled(); };
    for (const SheetRef& sheet : stackSheets(*workbook, file, options)) {
        std::optional<HeaderInfo> header;
        try {
            // A throw from detection is treated like a missing header, so the sheet gets the
            // warning below.
            header = detectHeader(*workbook, sheet, options.headerRow, cancelled);
        } catch (...) {
            header.reset();
        }
        if (!header || header->cells.empty()) {
            notes.push_back({Severity::warning, file, sheet.name,
                             "No header row was found in this sheet, so it would be left out. Set the header row "
                             "number under Options."});
            continue;
        }
        std::vector<std::int64_t> named;
        // Naming changes the header it is given, so it works on a copy; on a throw the copy is put
        // back to exactly what detection found.
        HeaderInfo completed = *header;
        try {
            named = nameUnnamedColumns(completed, *workbook, sheet, cancelled, maxRows);
        } catch (...) {
            // The preview goes on as if nothing had been named.
            named.clear();
            completed = *header;
        }
        if (!named.empty()) notes.push_back({Severity::info, file, sheet.name, unnamedColumnsMessage(named, false)});
        std::optional<std::int64_t> rows;
        try {
            // No dimension, an unreadable one or a throw leaves rows absent instead of failing the
            // sheet.
            rows = estimatedRows(*workbook, sheet, completed.row);
        } catch (...) {
            rows.reset();
        }
        entries.push_back({file, sheet.name, std::move(completed), rows});
    }
}

} // namespace

StackPreview previewStack(const std::vector<std::filesystem::path>& inputs, const StackOptions& options,
                          std::int64_t maxRows, const RunControl& control) {
    StackPreview preview;
    std::vector<Entry> entries;
    for (const std::filesystem::path& input : inputs) {
        // Cancellation between workbooks drops every entry but keeps the notes gathered so far.
        if (control.isCancelled()) return StackPreview{{}, {}, std::move(preview.notes)};
        previewWorkbook(input, options, maxRows, control, entries, preview.notes);
    }

    std::vector<HeaderInfo> headers;
    headers.reserve(entries.size());
    for (const Entry& entry : entries) headers.push_back(entry.header);
    // perSource[i] gives, for each column of entry i, its 1-based position into columns.names and
    // columns.keys, hence the p - 1 below.
    const ColumnUnion columns = unionColumns(headers);
    preview.columns = columns.names;

    // The keys of every column reached by any earlier source. Columns are compared by key and
    // reported by name.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::set<std::int64_t> positions;
        for (const auto& [column, position] : columns.perSource[i]) positions.insert(position);
        StackPreview::Source source{entries[i].file, entries[i].sheet, entries[i].header.row, entries[i].rows, {}, {}};
        // The first source has nothing before it, so it lists no new columns. A later source lists
        // each column whose key no earlier source reached, in position order because positions is
        // a sorted set.
        if (i > 0)
            for (const std::int64_t p : positions)
                if (!seen.contains(columns.keys[static_cast<std::size_t>(p - 1)]))
                    source.newColumns.push_back(columns.names[static_cast<std::size_t>(p - 1)]);
        // Missing means a union column this source lacks that an earlier source had. For example,
        // with A {Name, Date}, B {Name, Qty}, C {Qty}: B has Qty new and Date missing, and C has
        // nothing new and Name and Date missing.
        for (std::size_t p = 1; p <= columns.keys.size(); ++p)
            if (!positions.contains(static_cast<std::int64_t>(p)) && seen.contains(columns.keys[p - 1]))
                source.missing.push_back(columns.names[p - 1]);
        // seen grows only after both comparisons, so a source's own columns never count as earlier
        // ones.
        for (const std::int64_t p : positions) seen.insert(columns.keys[static_cast<std::size_t>(p - 1)]);
        preview.sources.push_back(std::move(source));
    }
    return preview;
}

} // namespace Corvalen
