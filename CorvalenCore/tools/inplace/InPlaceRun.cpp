/*
 * Drives one rewrite. prepare fills the Run tables: extra plans, grid maps, part owners and the
 * names reserved for parts written at the end. Every entry then passes through copyEntry, which
 * streams planned worksheets, rewrites related parts or copies the stored bytes, and raw-only
 * entries are copied after that. The shared strings, styles, workbook and content types are
 * written next, and the package is finished last. selectsTab reads only the head of a sheet to
 * learn whether its tab is selected.
 */
#include "tools/inplace/InPlaceRun.h"

#include "base/CorvalenError.h"
#include "output/OperationReport.h"
#include "package/XMLPushParser.h"
#include "platform/UnicodeText.h"
#include "workbook/OPCPaths.h"
#include "workbook/RelType.h"

#include <algorithm>
#include <utility>

namespace Corvalen {

// Case-insensitive, so "xl/Sheet1.xml" and "xl/sheet1.xml" give one key.
std::string InPlace::partKey(std::string_view name) { return UnicodeText::caseInsensitiveKey(name); }

namespace {

// Ends the tab-selection scan of a sheet as soon as its answer is known.
struct Stop {};

// Whether a sheet's head selects its tab: a sheetView with tabSelected "1" or "true" before
// sheetData. Every failure of the read counts as no.
bool selectsTab(const OPCPackage& package, std::string_view part) {
    const ZipArchive::Entry* entry = package.zip().entry(part);
    if (entry == nullptr) return false;
    bool selected = false;
    // Throwing Stop from the handler ends the read at the first answer, so most of a large sheet
    // is never parsed.
    auto handler = [&selected](const XEvent& event) {
        if (event.kind != XEvent::Kind::start) return;
        std::string_view local = event.name;
        // Compares the local name only, so a prefixed element such as x:sheetView also matches.
        if (const std::size_t colon = local.rfind(':'); colon != std::string_view::npos) local.remove_prefix(colon + 1);
        if (local == "sheetView") {
            for (const XAttr& a : event.attrs)
                if (a.name == "tabSelected" && (a.value == "1" || a.value == "true")) {
                    selected = true;
                    throw Stop{};
                }
        } else if (local == "sheetData") {
            throw Stop{};
        }
    };
    XMLPushParser parser(package.partLabel(part), handler);
    try {
        package.zip().read(*entry, InPlace::sheetPartLimit, [&parser](ZipArchive::Chunk chunk) {
            parser.feed(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        });
    } catch (const Stop&) {
    } catch (const std::exception&) {
    }
    return selected;
}

} // namespace

void InPlaceRewriter::run(SheetPlans plans) {
    // ran_ is set before any work, so a run that throws cannot be retried on the same rewriter.
    if (ran_) throw CorvalenError::unsupported("A rewrite runs once.");
    ran_ = true;
    Run r;
    r.plans = std::move(plans);
    // Records the caller's sheets before prepare adds plans of its own, which tells Owner.planned
    // apart.
    for (const auto& [name, plan] : r.plans) r.callerPlanned.insert(name);
    prepare(r);

    const ZipArchive& source = src->package().zip();
    for (const ZipArchive::Entry& entry : source.entries()) {
        if (cancelled && cancelled()) throw CorvalenError::cancelled();
        copyEntry(entry, r);
    }

    for (const ZipArchive::Entry& entry : source.rawOnly()) {
        if (cancelled && cancelled()) throw CorvalenError::cancelled();
        // Entries whose key is already written or reserved are skipped without a note.
        if (!r.written.insert(InPlace::partKey(entry.name)).second) continue;
        // Cancellation is polled before each entry and passed into the copy as well.
        zip.copyRaw(entry, source, std::nullopt, cancelled ? ZipArchive::CancelTest(cancelled) : ZipArchive::CancelTest());
        note(ReportNote::Severity::info, std::nullopt,
             "Part " + entry.name + " was copied exactly as it is, without being opened.");
    }
    for (const SkippedPart& refused : src->skippedParts())
        if (!refused.rawCopyPossible)
            note(ReportNote::Severity::warning, std::nullopt,
                 "Part " + refused.name + " in the original file was ignored (" + refused.reason +
                     ") and is not in the copy; nothing else in the workbook refers to it.");
    if (const std::int64_t over = merger.formatsOverCap(); over > 0)
        note(ReportNote::Severity::warning, std::nullopt,
             "Excel holds at most 64,000 cell formats. " + countedNoun(over, "format") + " " +
                 (over == 1 ? "was" : "were") + " replaced by the nearest existing format.");

    // The workbook-wide parts come after every sheet, because streamed sheets intern new strings
    // and hooks may add formats.
    writeSharedStrings(r);
    writeStyles(r);
    // The workbook and the content types receive the dropped calculation chain's name so that they
    // can leave it out.
    writeWorkbook(r.ctx, r.droppedCalcChain, r);
    writeContentTypes(r.droppedCalcChain, r);
    zip.finish();

    if (src->hasDDELinks())
        note(ReportNote::Severity::warning, std::nullopt,
             "This file contains a DDE or OLE link (a link to another program). It was kept as it is. Excel asks "
             "before running such links, so check where the file came from.");
    if (r.cellsMove() && src->hasPivotCaches())
        note(ReportNote::Severity::warning, std::nullopt,
             "This workbook has pivot tables; their source ranges were not updated. Refresh them in Excel.");
}

void InPlaceRewriter::prepare(Run& r) {
    const OPCPackage& package = src->package();

    // Hidden sheets whose tab is selected are streamed, so that the selection is cleared.
    for (const SheetRef& sheet : src->worksheets())
        if (sheet.state != "visible" && !r.plans.contains(sheet.name) && selectsTab(package, sheet.part))
            r.plans.emplace(sheet.name, SheetPlan::identity());

    // Only moving grids are keyed, by lower-cased sheet name, so cellsMove is true exactly when
    // some plan moves cells.
    for (const auto& [name, plan] : r.plans)
        if (!plan.grid.isIdentity()) r.ctx.gridMaps[UnicodeText::lowercased(name)] = plan.grid;
    // When cells move, formulas of every other worksheet that point at them must follow.
    if (r.cellsMove())
        for (const SheetRef& sheet : src->worksheets()) r.plans.try_emplace(sheet.name, SheetPlan::identity());

    // Covers every sheet kind, but copyEntry streams only worksheets.
    for (const SheetRef& sheet : src->sheets()) r.sheetsByPart.emplace(InPlace::partKey(sheet.part), sheet);
    for (const SheetRef& sheet : src->worksheets()) {
        const auto plan = r.plans.find(sheet.name);
        // An unplanned worksheet owns its parts with an identity grid. A part related to two
        // sheets takes the last sheet's owner.
        Run::Owner owner{plan != r.plans.end() ? plan->second.grid : GridMap{}, sheet.name,
                         r.callerPlanned.contains(sheet.name)};
        for (const Relationship& rel : package.relationships(sheet.part).items) {
            if (!rel.part) continue;
            r.owners[InPlace::partKey(*rel.part)] = owner;
            if (rel.type == RelType::comments) r.hasLegacyComments.insert(sheet.name);
            if (rel.type == RelType::threadedComment) r.threadedParts.insert(InPlace::partKey(*rel.part));
        }
    }

    if (const Relationship* chain = src->workbookRels().first(RelType::calcChain); chain && chain->part) {
        const bool rewrites = std::any_of(r.plans.begin(), r.plans.end(), [](const auto& p) { return p.second.rewrite; });
        // The chain is dropped only when some plan rewrites cell contents and the chain's entry
        // exists.
        if (rewrites && package.zip().entry(*chain->part) != nullptr) r.droppedCalcChain = *chain->part;
    }
    r.styleMap = std::make_unique<StyleMap>(merger.destBook());

    // The parts written at the end keep the names their entries have.
    auto entryName = [&package](const std::string& part) {
        const ZipArchive::Entry* e = package.zip().entry(part);
        return e != nullptr ? e->name : part;
    };
    r.workbookName = entryName(package.workbookPart());
    for (const std::string& name : {r.workbookName, OPC::relsPath(r.workbookName), std::string("[Content_Types].xml")})
        r.leftOut.insert(InPlace::partKey(name));
    if (src->sstPart()) r.leftOut.insert(InPlace::partKey(r.sharedStringsName = entryName(*src->sstPart())));
    if (src->stylesPart()) r.leftOut.insert(InPlace::partKey(r.stylesName = entryName(*src->stylesPart())));
    if (r.droppedCalcChain) r.leftOut.insert(InPlace::partKey(*r.droppedCalcChain));
    // written starts from leftOut, so the entry loops and raw-only copying skip the reserved
    // parts.
    r.written = r.leftOut;
}

void InPlaceRewriter::copyEntry(const ZipArchive::Entry& entry, Run& r) {
    const std::string key = InPlace::partKey(entry.name);
    if (r.leftOut.contains(key)) return;
    // The first entry under a key wins, and later entries with the same key are left out with a
    // warning.
    if (!r.written.insert(key).second) {
        // A second entry whose name differs only in letter case: the package holds one part per name.
        note(ReportNote::Severity::warning, std::nullopt,
             "Part " + entry.name + " was left out because another part has the same name apart from letter case.");
        return;
    }
    // Only worksheets with a plan are streamed. Every other entry is offered to writeRelated and
    // otherwise copied raw.
    if (const auto sheet = r.sheetsByPart.find(key);
        sheet != r.sheetsByPart.end() && sheet->second.kind == SheetRef::Kind::worksheet) {
        if (const auto plan = r.plans.find(sheet->second.name); plan != r.plans.end()) {
            streamSheet(entry, sheet->second, plan->second, r);
            return;
        }
    }
    if (writeRelated(entry, r)) return;
    zip.copyRaw(entry, src->package().zip(), std::nullopt,
                cancelled ? ZipArchive::CancelTest(cancelled) : ZipArchive::CancelTest());
}

} // namespace Corvalen
