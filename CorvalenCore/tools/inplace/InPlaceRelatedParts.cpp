/*
 * Decides, for each package entry that is not a streamed worksheet, whether it is rewritten
 * instead of copied as stored. Themes are repaired and charts are put in schema order or rewritten
 * against moved cells. The drawings, tables, comments, VML and threaded comments of a worksheet
 * whose grid moves are made to follow that grid, and a caller's table hook runs for tables of
 * caller-planned sheets. It relies on the tables that prepare fills in Run: owners, threadedParts,
 * hasLegacyComments, ctx and styleMap. A case that yields nothing falls through to the later
 * cases, and a final false makes copyEntry copy the stored bytes.
 */
#include "tools/inplace/InPlaceRun.h"

#include "output/ChartParts.h"
#include "output/ChartSchemaOrder.h"
#include "output/CommentParts.h"
#include "output/DrawingParts.h"
#include "output/NoteDrawings.h"
#include "output/TableParts.h"
#include "package/XElement.h"
#include "platform/UnicodeText.h"
#include "tools/inplace/ThreadedComments.h"
#include "workbook/ContentTypeNames.h"

#include <charconv>

namespace Corvalen {

namespace {

// Accepts only a whole base-10 integer with an optional leading minus. For example, "12" gives 12,
// while "12a", " 12", "+12", "" and a value beyond int64 give nothing.
std::optional<std::int64_t> decimal(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

// The table's own number: its root's id when that is a decimal integer.
std::optional<std::int64_t> tableId(std::string_view bytes, const std::string& label) {
    // A parse failure and a missing id both give nothing, so the caller falls back to its running
    // count.
    try {
        if (const std::optional<std::string> id = XElement::parse(bytes, label).attr("id")) return decimal(*id);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

} // namespace

// Rows 1 to 8 of the part table: the theme repaired, charts ordered or rewritten, and the parts
// of moved sheets brought in line. False leaves the entry to be copied as stored.
bool InPlaceRewriter::writeRelated(const ZipArchive::Entry& entry, Run& r) {
    const OPCPackage& package = src->package();
    const std::optional<std::string> type = package.contentTypes().contentType(entry.name);
    const bool isVML = type == CT::vmlDrawing || UnicodeText::lowercased(entry.name).ends_with(".vml");
    const bool isTable = type == CT::table;
    // Both lookups use partKey, so a part name that differs only in letter case still finds its
    // owner.
    const bool isThreaded = r.threadedParts.contains(InPlace::partKey(entry.name));
    const auto ownerIt = r.owners.find(InPlace::partKey(entry.name));
    const Run::Owner* owner = ownerIt != r.owners.end() ? &ownerIt->second : nullptr;
    // True only when some sheet of the run moves and this part belongs to a worksheet whose own
    // grid is not the identity.
    const bool ownerMoves = r.cellsMove() && owner != nullptr && !owner->grid.isIdentity();
    // Needs a caller-planned owner, so tables of sheets that the rewriter streams on its own never
    // reach the hook.
    const bool hookedTable = isTable && tableHook && owner != nullptr && owner->planned;

    // The filter runs before any bytes are read, so every other part is never loaded into memory.
    const bool wanted = type == CT::theme || type == CT::chart || hookedTable ||
                        (ownerMoves && (type == CT::drawing || isTable || type == CT::comments || isVML || isThreaded));
    if (!wanted) return false;
    std::string bytes;
    try {
        // A read that fails or goes beyond wholePartLimit (256 MiB) returns false, and the entry
        // is then copied as stored.
        bytes = package.zip().entryData(entry, InPlace::wholePartLimit);
    } catch (const std::exception&) {
        return false;
    }
    const std::string label = src->fileName() + ": " + entry.name;

    if (type == CT::theme) {
        if (std::optional<std::string> repaired = SourceWorkbook::themeXML(bytes)) {
            zip.addData(entry.name, *repaired);
            return true;
        }
    }
    // Without moving cells a chart is only reordered. If that gives nothing, no later case applies
    // and the chart is copied as stored.
    if (type == CT::chart && !r.cellsMove()) {
        if (std::optional<std::string> ordered = ChartSchema::normalizePart(bytes)) {
            zip.addData(entry.name, *ordered);
            return true;
        }
    }
    if (type == CT::chart && r.cellsMove()) {
        // A chart that cannot be rewritten is noted and copied as stored, with its old references.
        const std::optional<PartRewriters::ChartRewrite> chart =
            PartRewriters::rewriteChartPart(bytes, {std::string()}, r.ctx, false, src->fileName() + ": chart");
        if (!chart) {
            note(ReportNote::Severity::warning, std::nullopt, "A chart refers to removed cells; check it in Excel.");
            return false;
        }
        zip.addData(entry.name, chart->bytes);
        // The note gives the count. For example, 3 produces "3 chart series now use fixed values
        // because their cells were removed."
        if (chart->convertedReferences > 0)
            note(ReportNote::Severity::converted, std::nullopt,
                 std::to_string(chart->convertedReferences) +
                     " chart series now use fixed values because their cells were removed.");
        return true;
    }
    if (ownerMoves && type == CT::drawing) {
        zip.addData(entry.name, PartRewriters::rewriteDrawingPart(bytes, owner->grid, {}, false, label));
        return true;
    }
    if (ownerMoves && isTable) {
        // Counts every table of a moving sheet that reaches this case. The count is its id when
        // the root's id is missing or not decimal, so the third such table with id "x" gets 3.
        ++r.tablesSeen;
        const std::int64_t id = tableId(bytes, label).value_or(r.tablesSeen);
        const std::optional<std::string> table = PartRewriters::rewriteTablePart(
            bytes, id, std::nullopt, *r.styleMap, r.ctx, owner->sheet, owner->grid, label);
        // Returns directly, so the table hook is not tried and the table is copied as stored.
        if (!table) {
            note(ReportNote::Severity::warning, owner->sheet,
                 "A table's header row or columns were removed; check the table in Excel.");
            return false;
        }
        zip.addData(entry.name, *table);
        return true;
    }
    if (ownerMoves && type == CT::comments) {
        const PartRewriters::RewrittenComments comments =
            PartRewriters::rewriteCommentsPart(bytes, owner->grid, label, {});
        // Without new bytes the part falls through to the later cases and is copied as stored.
        if (comments.bytes) {
            zip.addData(entry.name, *comments.bytes);
            if (comments.notWritten > 0)
                note(ReportNote::Severity::dropped, owner->sheet,
                     std::to_string(comments.notWritten) + " comment(s) belonged to removed cells.");
            return true;
        }
    }
    if (ownerMoves && isVML) {
        const std::shared_ptr<const PartRewriters::VMLSource> vml = PartRewriters::VMLSource::init(bytes);
        // When the VML cannot be read, its original bytes are written unchanged and the entry
        // still counts as handled.
        zip.addData(entry.name, vml ? vml->write(owner->grid, 0, true) : bytes);
        return true;
    }
    if (ownerMoves && isThreaded) {
        // Threads follow their cells like notes; Excel keeps a note for each thread, so the
        // removed ones are counted once, by the comments part, when the sheet has one.
        if (std::optional<MovedThreads> moved = moveThreadedComments(bytes, owner->grid, label)) {
            zip.addData(entry.name, moved->bytes);
            // A sheet with a comments relationship skips this note, so removed comments are not
            // counted twice.
            if (moved->threadsDropped > 0 && !r.hasLegacyComments.contains(owner->sheet))
                note(ReportNote::Severity::dropped, owner->sheet,
                     std::to_string(moved->threadsDropped) + " comment(s) belonged to removed cells.");
            return true;
        }
    }
    if (hookedTable) {
        // A hook that returns nothing keeps the stored table.
        if (std::optional<std::string> hooked = tableHook(bytes)) {
            zip.addData(entry.name, *hooked);
            return true;
        }
    }
    return false;
}

} // namespace Corvalen
