/*
 * Prepares the copy of one source worksheet. Each relationship of the sheet is either carried into
 * a new relationship list, with the part it reaches copied by the builder's part copiers, or
 * dropped. Dropped relationships produce notes and an id map that the transformer uses to strip
 * their references. The returned SheetCopyJob holds the transformer configuration, the output part
 * name, the relationships and the kinds already noted. The worksheet itself is written later, and
 * finishSheet registers it.
 */
#include "output/SheetCopy.h"

#include "output/LeftBehind.h"
#include "package/XElement.h"
#include "platform/UnicodeText.h"
#include "sheet/SharedFormulaScan.h"
#include "base/CorvalenError.h"
#include "workbook/OPCPaths.h"
#include "workbook/RelType.h"

#include <set>

namespace Corvalen {

namespace {

// Phrases for kinds left behind; LeftBehind::notCopiedMessage turns each one into the text of a
// note.
constexpr std::string_view externalTargetKind = "an external link target";
constexpr std::string_view drawingsKind = "images and charts";
constexpr std::string_view tablesKind = "a table (kept as a plain range)";

// The name on a pivot table part's root, or none when it cannot be read or has none.
std::optional<std::string> pivotTableName(const OPCPackage& package, const std::string& part) {
    try {
        const std::string bytes = package.partData(part, OutputWorkbook::wholePartCap);
        return XElement::parse(bytes, package.fileName() + ": " + part).attr("name");
    } catch (const CorvalenError&) {
        return std::nullopt;
    }
}

} // namespace

SheetCopyJob OutputWorkbook::copySheet(SourceBinding& binding, const SheetRef& sheet, const std::string& outName,
                                       const CopyOptions& options) {
    // Checked before anything of this sheet is read or copied.
    if (isCancelled()) throw CorvalenError::cancelled();
    const SourceWorkbook& src = *binding.src;
    const OPCPackage& package = src.package();
    currentFile_ = src.fileName();
    // The number follows the sheets registered so far, so a job must be finished before the next
    // sheet is copied; otherwise two jobs get the same part name.
    const std::string part = "xl/worksheets/sheet" + std::to_string(sheets_.size() + 1) + ".xml";
    const Relationships rels = package.relationships(sheet.part);

    Relationships outRels;
    std::unordered_map<std::string, std::optional<std::string>> relMap;
    std::set<std::string> droppedKinds;
    std::set<std::string> pivotNames;
    bool threaded = false;
    LinkRules links{sheet.name, &options.grid, std::nullopt, {}, {}};

    for (const Relationship& rel : rels.items) {
        if (rel.type == RelType::threadedComment) threaded = true;
        // A kept relationship keeps its source id and points at the copy by a path relative to the
        // new sheet part, so the sheet's references need no renumbering. relMap tells the
        // transformer which ids survive.
        auto keep = [&](const std::optional<std::string>& copy) {
            if (!copy) {
                relMap[rel.id] = std::nullopt;
                return;
            }
            outRels.add(rel.type, OPC::relativePath(*copy, part), false, rel.id, part);
            relMap[rel.id] = rel.id;
        };
        // A dropped id maps to none. A kind, when given, becomes one note per kind after the loop.
        auto drop = [&](std::optional<std::string_view> kind) {
            relMap[rel.id] = std::nullopt;
            if (kind) droppedKinds.insert(std::string(*kind));
        };

        if (rel.type == RelType::hyperlink) {
            // Judged by its target, also when written without its external mode.
            if (const std::optional<std::string> target = keptLinkTarget(rel, binding, links)) {
                outRels.add(rel.type, *target, rel.external, rel.id, part);
                relMap[rel.id] = rel.id;
            } else {
                drop(std::nullopt);
            }
            continue;
        }
        if (rel.external) {
            drop(externalTargetKind);
            continue;
        }
        // A relationship without a resolved part is dropped without a note.
        if (!rel.part) {
            drop(std::nullopt);
            continue;
        }
        const std::string& target = *rel.part;
        if (!package.hasPart(target)) {
            drop(std::nullopt);
            // A warning is made only when the archive set the entry aside with a reason; a part
            // that is simply absent is dropped silently.
            if (const ZipArchive::Skipped* lost = package.zip().setAside(target)) {
                note(ReportNote::Severity::warning, sheet.name,
                     "A part this sheet uses (" + target + ") could not be read (" + lost->reason +
                         ") and was not copied.");
            }
            continue;
        }
        if (rel.type == RelType::drawing) {
            if (options.dropDrawings) drop(drawingsKind);
            else keep(copyDrawingPart(binding, target, options, sheet.name));
        } else if (rel.type == RelType::table) {
            if (options.dropTables) drop(tablesKind);
            else keep(copyTablePart(binding, target, options, sheet.name));
        } else if (rel.type == RelType::comments) {
            keep(copyCommentsPart(binding, rels, target, options, sheet.name));
        } else if (rel.type == RelType::vmlDrawing) {
            keep(copyNoteDrawingPart(binding, target, options));
        } else if (rel.type == RelType::image) {
            keep(copyRawPart(binding, target));
        } else if (rel.type == RelType::pivotTable) {
            // A named pivot table gets its own note below; one whose name cannot be read falls
            // back to the generic phrase.
            if (std::optional<std::string> name = pivotTableName(package, target)) {
                drop(std::nullopt);
                pivotNames.insert(std::move(*name));
            } else {
                drop(LeftBehind::droppedPartPhrase(rel.type));
            }
        } else {
            drop(LeftBehind::droppedPartPhrase(rel.type));
        }
    }

    // Link phrases join the kinds, so a kind met on several relationships is noted once.
    droppedKinds.insert(links.phrases.begin(), links.phrases.end());
    for (const std::string& name : pivotNames) {
        note(ReportNote::Severity::dropped, sheet.name,
             "Pivot table '" + name +
                 "' was not copied. Corvalen copies the cells it shows as plain values, but not the pivot itself. "
                 "Recreate it in Excel from the data.");
    }
    for (const std::string& kind : droppedKinds) {
        std::string message = LeftBehind::notCopiedMessage(kind);
        if (!message.empty()) note(ReportNote::Severity::dropped, sheet.name, std::move(message));
    }
    if (threaded) {
        note(ReportNote::Severity::converted, sheet.name,
             "Threaded comments became plain notes. The text of each thread is kept inside the note; the replies "
             "are no longer threaded.");
    }

    const bool identity = options.grid.isIdentity();
    SheetTransformConfig cfg(sheet.name, *binding.styleMap);
    // The style sheet's date kinds are fetched only when the binding shifts dates.
    if (binding.dateShift != 0) cfg.dateKinds = src.styles()->dateKinds();
    cfg.date1904Shift = binding.dateShift;
    cfg.sstMap = binding.sharedStringMapper;
    cfg.sstAddPlain = internText_;
    cfg.sstAddRaw = internItem_;
    cfg.formulaCtx = binding.formulaCtx;
    // cfg.formulaCtx is a copy, so the grid map added for this sheet stays with this job.
    if (!identity) cfg.formulaCtx.gridMaps[UnicodeText::caseInsensitiveKey(sheet.name)] = options.grid;
    cfg.grid = options.grid;
    cfg.relMap = std::move(relMap);
    // Selected only when the sheet is visible and no visible sheet is registered yet.
    cfg.tabSelected = sheet.state == "visible" && hasNoVisibleSheet();
    cfg.hook = options.hook;
    cfg.dropAllExtensions = !identity;
    cfg.strictMerges = options.strictMerges;
    cfg.cancelled = cancelPoll_;
    // Shared formula masters are set only when cells move; the source sheet is scanned for them
    // when the options bring none.
    if (!identity) {
        cfg.sharedMasters = options.sharedMasters ? *options.sharedMasters
                                                  : SharedFormulaScan::scan(src, sheet.part, cancelPoll_);
    }
    // droppedKinds travels with the job so that the statistics notes can leave out what is already
    // noted here.
    return SheetCopyJob{std::move(cfg), part, std::move(outRels), outName, sheet, std::move(droppedKinds)};
}

} // namespace Corvalen
