/*
 * Appends one source sheet's rows to the spool shared by the stacked sheet, as a step of a run
 * that calls copyStackedSource once per source. Each call reuses or reopens the workbook, binds it
 * once per package path, and builds a GridMap that moves source columns to their union positions
 * and shifts rows after those already written. It then streams the sheet part through an
 * XMLPushParser into a SheetTransformer whose XMLWriter feeds the spool. StackRunState carries the
 * next row, the open workbook, its bindings, the first cols element and every mergeCell from one
 * call to the next, so each call's row shift depends on the calls before it.
 */
#include "tools/stack/StackedSourceCopy.h"

#include "base/CorvalenError.h"
#include "output/SourceBinding.h"
#include "package/XMLEscaping.h"
#include "package/XMLPushParser.h"
#include "package/XMLWriter.h"
#include "platform/UnicodeText.h"
#include "sheet/SharedFormulaScan.h"
#include "sheet/SheetTransformer.h"
#include "workbook/A1.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace Corvalen {

namespace {

using TailCell = SheetTransformConfig::TailCell;

// Capacity reserved in the XML writer's buffer before any row is written, in bytes.
constexpr std::size_t writerReserve = 65'536;

// The workbook of the source: the one opened last when the URL is the same, else opened again,
// which also forgets the bindings of the one before.
SourceWorkbook& workbookOf(const StackSource& source, StackRunState& state) {
    if (!state.lastWorkbook || state.lastURL != source.url) {
        state.bindings.clear();
        // Releasing before the open means the state never holds the old and new workbook at once;
        // if open throws, lastWorkbook stays empty, so the next call opens again whatever lastURL
        // says.
        state.lastWorkbook.reset();
        state.lastWorkbook = SourceWorkbook::open(source.url);
        state.lastURL = source.url;
    }
    return *state.lastWorkbook;
}

// References to this sheet go through the grid and are renamed to the stacked sheet; every other
// sheet of the workbook is unavailable, external references are dropped, and so are all tables and
// every defined name whose key does not start with _xlnm. All keys are case-insensitive, so a
// reference to SALES and a sheet named Sales match.
FormulaContext formulaContextOf(const SourceWorkbook& workbook, const SheetRef& sheet, const GridMap& grid,
                                const std::string& outputSheet) {
    FormulaContext context;
    const std::string key = UnicodeText::caseInsensitiveKey(sheet.name);
    context.gridMaps[key] = grid;
    context.renames[key] = outputSheet;
    for (const SheetRef& other : workbook.sheets()) {
        const std::string otherKey = UnicodeText::caseInsensitiveKey(other.name);
        if (otherKey != key) context.unavailable.insert(otherKey);
    }
    context.dropExternal = true;
    for (const DefinedName& name : workbook.definedNames()) {
        const std::string nameKey = UnicodeText::caseInsensitiveKey(name.name);
        if (!nameKey.starts_with("_xlnm")) context.droppedNames.insert(nameKey);
    }
    for (const std::string& table : workbook.allTableNames()) context.droppedTables.insert(UnicodeText::caseInsensitiveKey(table));
    // Other sources' rows sit in the same columns, so whole columns and rows mean something else.
    context.wholeLinesFail = true;
    return context;
}

// Hands each full buffer of the writer to the rows spool.
struct RowsSpoolSink {
    RowsSpool& rows;
    void operator()(std::string_view bytes) const { rows.write(bytes); }
};

} // namespace

// The cancel check comes before the workbook is opened, so a cancelled run opens nothing more.
void copyStackedSource(std::size_t index, const StackSource& source, const StackCopySetup& setup, StackRunState& state) {
    const RunControl& control = *setup.control;
    if (control.isCancelled()) throw CorvalenError::cancelled();

    SourceWorkbook& workbook = workbookOf(source, state);
    // Progress is reported before the copy: index 2 of 8 sources reports 0.25.
    control.progress(static_cast<double>(index) / static_cast<double>(setup.sourceCount),
                     workbook.fileName() + " - " + source.sheet.name);

    const std::string bindingKey = workbook.package().url().string();
    // One binding per package path, made on first use and reused by later sheets of the same
    // workbook until workbookOf opens another and clears the map.
    auto found = state.bindings.find(bindingKey);
    if (found == state.bindings.end())
        found = state.bindings.emplace(bindingKey, setup.output->bind(state.lastWorkbook)).first;
    SourceBinding& binding = *found->second;
    OutputWorkbook& output = *setup.output;
    // setCurrentFile is called only when the file name changes, so consecutive sheets of one file
    // call it once.
    if (workbook.fileName() != state.currentFile) {
        output.setCurrentFile(workbook.fileName());
        state.currentFile = workbook.fileName();
    }

    const ColumnUnion& columns = *setup.columns;
    const StackOptions& options = *setup.options;
    const std::map<std::int64_t, std::int64_t>& positions = columns.perSource[index];
    const std::int64_t h = source.header.row;
    const std::int64_t d = setup.dataOffset;

    std::unordered_map<std::int64_t, std::int64_t> columnPairs;
    // Source column to output column: column 3 at union position 2 with d = 1 goes to column 3.
    for (const auto& [column, position] : positions) columnPairs.emplace(column, position + d);
    GridMap grid;
    grid.cols = AxisMap::table(columnPairs);
    // The first source shifts by 1 - h, so with the header in row 4, row 4 goes to 1 and row 5 to
    // 2. A later source with its header in row 2 and nextRow 40 shifts by 37, so its row 3 lands
    // on 40.
    grid.rows = index == 0 ? AxisMap::offset(1 - h, h) : AxisMap::offset(state.nextRow - (h + 1), h + 1);

    // The cells every data row gets, and the extra cells of the first source's header row.
    std::vector<TailCell> dataTail;
    std::vector<TailCell> headerTail;
    if (index == 0) {
        // These cells replace the source's header cells of unnamed columns, which the hook drops;
        // a column without text gets an empty cell.
        for (const std::int64_t column : source.named) {
            const auto position = positions.find(column);
            if (position == positions.end()) continue;
            const auto text = source.header.cells.find(column);
            headerTail.push_back({position->second + d, text == source.header.cells.end() ? "" : text->second,
                                  setup.headerStyle});
        }
        // Slot 0 is unused so a union position indexes directly. With five union names and
        // positions 1, 2 and 4 reached, header cells for names 3 and 5 go to columns 3 + d and 5 +
        // d.
        std::vector<char> reached(columns.names.size() + 1, 0);
        for (const auto& [column, position] : positions) reached[static_cast<std::size_t>(position)] = 1;
        for (std::size_t p = 1; p <= columns.names.size(); ++p)
            if (!reached[p]) headerTail.push_back({static_cast<std::int64_t>(p) + d, columns.names[p - 1], setup.headerStyle});
    }
    // With both options the file column is s and the sheet column s + 1; with only the sheet
    // option it is s.
    std::int64_t sourceColumn = setup.firstSourceColumn;
    if (options.addSourceFile) {
        headerTail.push_back({sourceColumn, "Source file", setup.headerStyle});
        dataTail.push_back({sourceColumn++, source.label, 0});
    }
    if (options.addSourceSheet) {
        headerTail.push_back({sourceColumn, "Source sheet", setup.headerStyle});
        dataTail.push_back({sourceColumn, source.sheet.name, 0});
    }
    // Returns a copy of one vector per row: the header row h gets headerTail, every other row
    // dataTail.
    auto rowTail = [&](std::int64_t row) { return row == h ? headerTail : dataTail; };

    // Header cells of unnamed columns give way to the generated names.
    const std::unordered_set<std::int64_t> namedColumns(source.named.begin(), source.named.end());
    // A sheet scanned in its first rows only: the rest must hold no data outside the union's columns
    // and no shared formula, as the scan of the whole sheet would have found.
    std::vector<char> mapped;
    if (!source.wholeSheet) {
        mapped.assign(static_cast<std::size_t>(A1::maxColumns) + 1, 0);
        for (const auto& [column, position] : positions)
            if (column >= 1 && column <= A1::maxColumns) mapped[static_cast<std::size_t>(column)] = 1;
    }
    const SharedStringList* sourceStrings = source.wholeSheet ? nullptr : &workbook.sharedStrings();
    // When only the first rows were scanned, any shared formula, or any formula or non-empty value
    // below the header in a column outside the union, throws UnscannedContent. Returning false
    // drops a header-row cell of an unnamed column.
    auto hook = [&](Cell& cell) {
        if (sourceStrings) {
            const CellFormula* formula = cell.formula();
            if (formula && formula->type && *formula->type == "shared") throw UnscannedContent{};
            if (cell.row() > h && !mapped[static_cast<std::size_t>(cell.col())] &&
                (formula || !cell.value(*sourceStrings).isEmpty()))
                throw UnscannedContent{};
        }
        return !(cell.row() == h && namedColumns.contains(cell.col()));
    };

    auto cancelled = [&control] { return control.isCancelled(); };
    // Every data row asks for the same file and sheet names: the last answers are kept.
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> plainSeen;
    // Linear search over at most four remembered texts, such as the label and sheet name asked for
    // on every data row; an absent index is remembered too.
    auto addPlain = [&output, &plainSeen](std::string_view text) {
        for (const auto& [seen, index] : plainSeen)
            if (seen == text) return index;
        const std::optional<std::int64_t> index = output.sst().internText(text);
        if (plainSeen.size() < 4) plainSeen.emplace_back(text, index);
        return index;
    };
    auto addRaw = [&output](std::string_view item) { return output.sst().intern(item); };

    SheetTransformConfig cfg(source.sheet.name, *binding.styleMap);
    // Date kinds are read from the styles only when the binding carries a nonzero date shift.
    if (binding.dateShift != 0) cfg.dateKinds = workbook.styles()->dateKinds();
    cfg.date1904Shift = binding.dateShift;
    cfg.sstMap = binding.sharedStringMapper;
    cfg.sstAddPlain = addPlain;
    cfg.sstAddRaw = addRaw;
    cfg.formulaCtx = formulaContextOf(workbook, source.sheet, grid, setup.sheetName);
    cfg.grid = grid;
    // Installed only when there is a header cell to drop or a partial scan to guard, so other
    // sheets pay no call per cell.
    if (!source.named.empty() || !source.wholeSheet) cfg.hook = hook;
    // Without a shared formula on the rows written the masters are never asked for.
    if (source.sharedFormulas) cfg.sharedMasters = SharedFormulaScan::scan(workbook, source.sheet.part, cancelled);
    // Only rows are written here; the frame around them is kept in the state.
    cfg.rowsOnly = true;
    cfg.dropAllExtensions = true;
    cfg.cancelled = cancelled;
    cfg.rowTail = rowTail;

    RowsSpoolSink sink{*setup.rows};
    XMLWriter writer(sink);
    writer.buf.reserve(writerReserve);
    SheetTransformer transformer(std::move(cfg), writer);
    // One skip signal is shared by parser and transformer so both agree on what is skipped.
    XMLPushParser::SkipSignal skip;
    transformer.skipSignal = &skip;
    XMLPushParser parser(workbook.package().partLabel(source.sheet.part), transformer);
    parser.fastCells = true;
    parser.skipSignal = &skip;
    workbook.package().parsePart(source.sheet.part, cancelled, parser);
    parser.finish();
    // Flushed after finish so the last partial buffer reaches the spool.
    writer.flush();

    const SheetTransformStats& stats = transformer.stats;
    // Checked only after the whole part has been streamed, from the transformer's counts of rows
    // and cells past the limits.
    if (stats.rowsBeyondLimit > 0 || stats.cellsBeyondLimit > 0)
        throw CorvalenError::tooLarge("The result would not fit in one Excel sheet (1,048,576 rows by 16,384 columns). "
                                      "Nothing was written. Stack the files in smaller groups.");
    output.noteSheetStats(stats, source.sheet.name);
    // The next source starts after the highest row written: maxRow 57 gives 58. A source with no
    // rows leaves nextRow unchanged unless its maxRow is higher.
    state.nextRow = std::max(state.nextRow, stats.maxRow + 1);

    // Each element is copied, so transformer.collected stays as it was; cols comes from the first
    // source that has one, while mergeCells from every source are kept in order.
    for (XElement element : transformer.collected) {
        element.removePrefixedAttributes();
        const std::string name(XML::localName(element.name()));
        if (name == "cols") {
            if (!state.cols) state.cols = element;
        } else if (name == "mergeCells") {
            for (const XElement& merge : element.children("mergeCell")) state.merges.push_back(merge);
        }
    }

    // Noted once for each sheet copied from such a workbook.
    if (workbook.hasPivotCaches())
        output.note(ReportNote::Severity::dropped, source.sheet.name,
                    "Pivot tables were not copied. The cells they showed are copied as plain values. Recreate the "
                    "pivot in Excel from the stacked data.");
    if (workbook.hasVBA())
        output.note(ReportNote::Severity::dropped, source.sheet.name,
                    "Macros were not copied because the result is an .xlsx file. Keep the original .xlsm if you still "
                    "need them.");
}

} // namespace Corvalen
