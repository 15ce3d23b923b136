/*
 * Copies into the output workbook the parts that a source part reaches through its relationships,
 * and writes the relationships part of the destination part. copyRelationshipsOf handles one
 * part's relationships at a time. When link rules are given, hyperlinks are kept, rewritten to
 * places in the result, or left out. External targets pass through unchanged, charts go to
 * copyChartPart, and the types listed below are copied byte for byte by copyRawPart. Every other
 * type is reported and left out. copyRawPart caches each copy in copied_ and queues the new part
 * in pendingRelated_, and drainRelatedParts empties that queue under the drainingRelated_ flag, so
 * nested copies add work instead of recursing.
 */
#include "output/OutputWorkbook.h"

#include "output/LeftBehind.h"
#include "platform/UnicodeText.h"
#include "sheet/FormulaRewriter.h"
#include "workbook/ContentTypeNames.h"
#include "base/CorvalenError.h"
#include "workbook/OPCPaths.h"
#include "workbook/RelType.h"
#include "workbook/SourceWorkbook.h"

#include <array>

namespace Corvalen {

namespace {

// Relationship types whose target parts are copied as stored bytes, without parsing; the parts
// they reach in turn are still followed through the work list.
constexpr std::array<std::string_view, 7> rawCopiedTypes = {
    RelType::image,
    RelType::chartStyle,
    RelType::chartColorStyle,
    RelType::package,
    RelType::vmlDrawing,
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/themeOverride",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartUserShapes"};

// What a link to a place that is not in the result is reported as.
constexpr std::string_view placesNotInResult = "links to places that are not in the result";

bool isRawCopied(std::string_view type) {
    for (std::string_view t : rawCopiedTypes)
        if (t == type) return true;
    return false;
}

} // namespace

// Parts reach other parts through chains of any length (drawing, chart, chart style, image ...):
// the copies of a chain are made from a work list, one part's relationships at a time, so no
// depth of chain can exhaust the stack. A part already copied for its source is not queued again.
void OutputWorkbook::copyRelatedParts(std::string_view sourcePart, std::string_view destPart, SourceBinding& binding,
                                      std::set<std::string>* notCopied) {
    // The first part is handled directly so its left-out ids can reach notCopied; parts queued on
    // the way are drained afterwards, with no notCopied set.
    copyRelationshipsOf(sourcePart, destPart, binding, notCopied);
    drainRelatedParts();
}

void OutputWorkbook::drainRelatedParts() {
    // A call made during a drain, such as the one from copyRawPart inside the loop below, returns
    // at once; its queued entry is picked up by the running loop, so the stack stays shallow.
    if (drainingRelated_) return;
    drainingRelated_ = true;
    try {
        while (!pendingRelated_.empty()) {
            // Taken out of the queue before it is handled, because handling it may push new
            // entries.
            PendingRelated next = std::move(pendingRelated_.front());
            pendingRelated_.pop_front();
            copyRelationshipsOf(next.sourcePart, next.destPart, *next.binding, nullptr);
        }
    } catch (...) {
        // Dropping the rest of the queue and resetting the flag means a later copy starts with no
        // entries left over from the failed one and is not blocked by a stale flag.
        pendingRelated_.clear();
        drainingRelated_ = false;
        throw;
    }
    drainingRelated_ = false;
}

// Returns the target to write, or nothing when the link is left out; the reason phrase goes to
// links.phrases. A target starting with "#" is a place in the workbook, such as "#Sheet2!A1", and
// is rewritten as if its formula were on links.sheetName. If the place changes it becomes "#" plus
// the new text, if it is unchanged it is kept, and if it cannot be converted it is left out.
std::optional<std::string> OutputWorkbook::keptLinkTarget(const Relationship& rel, const SourceBinding& binding,
                                                         LinkRules& links) {
    if (!rel.target.starts_with('#')) {
        if (std::optional<std::string> why = LeftBehind::hyperlinkDropReason(rel.target)) {
            links.phrases.insert(std::move(*why));
            return std::nullopt;
        }
        return rel.target;
    }
    // The context is set only on the first "#" link of these rules; the sheet's grid map is added
    // under its case-insensitive name only when the grid moves cells.
    if (!links.context) {
        links.context = binding.formulaCtx;
        if (!links.grid->isIdentity())
            links.context->gridMaps[UnicodeText::caseInsensitiveKey(links.sheetName)] = *links.grid;
    }
    // Drops the leading "#", so only the place text is rewritten.
    const std::string_view place = std::string_view(rel.target).substr(1);
    FormulaResult result = FormulaRewriter::rewrite(place, links.sheetName, *links.context, 0, 0, true);
    switch (result.kind) {
    case FormulaResult::Kind::unconvertible:
        links.phrases.insert(std::string(placesNotInResult));
        return std::nullopt;
    case FormulaResult::Kind::changed:
        return "#" + result.text;
    case FormulaResult::Kind::unchanged:
        break;
    }
    return rel.target;
}

// Each kept relationship passes its source id to out.add, with the target made relative to
// destPart. Ids that are left out go to notCopied, or to links->leftOut for hyperlinks.
void OutputWorkbook::copyRelationshipsOf(std::string_view sourcePart, std::string_view destPart,
                                         SourceBinding& binding, std::set<std::string>* notCopied,
                                         LinkRules* links) {
    const OPCPackage& package = binding.src->package();
    const Relationships source = package.relationships(sourcePart);
    // A part with no relationships gets no relationships part.
    if (source.items.empty()) return;
    Relationships out;
    // Left-out ids are recorded only when the caller gave a set; queued parts pass none.
    auto leaveOut = [notCopied](const Relationship& rel) {
        if (notCopied != nullptr) notCopied->insert(rel.id);
    };
    for (const Relationship& rel : source.items) {
        // Without link rules, hyperlinks fall through to the external and internal handling below.
        if (links != nullptr && rel.type == RelType::hyperlink) {
            if (std::optional<std::string> target = keptLinkTarget(rel, binding, *links))
                out.add(rel.type, *target, rel.external, rel.id, destPart);
            else
                links->leftOut.insert(rel.id);
            continue;
        }
        if (rel.external) {
            out.add(rel.type, rel.target, true, rel.id, destPart);
            continue;
        }
        // A relationship whose target part is not in the package is left out without a note.
        if (!rel.part || !package.hasPart(*rel.part)) {
            leaveOut(rel);
            continue;
        }
        std::optional<std::string> copy;
        if (rel.type == RelType::chart) {
            copy = copyChartPart(binding, *rel.part, "");
        } else if (isRawCopied(rel.type)) {
            copy = copyRawPart(binding, *rel.part);
        } else {
            // Other part types are reported once per relationship and left out.
            note(ReportNote::Severity::dropped, std::nullopt,
                 "Not copied: " + LeftBehind::droppedPartPhrase(rel.type) + ".");
            leaveOut(rel);
            continue;
        }
        // Also covers a raw copy refused as damaged or missing from the zip.
        if (!copy) {
            leaveOut(rel);
            continue;
        }
        // The copy has a new name, so the target is recomputed relative to the destination part.
        out.add(rel.type, OPC::relativePath(*copy, destPart), false, rel.id, destPart);
    }
    if (out.items.empty()) return;
    addPart(OPC::relsPath(destPart), out.xml());
    // Any relationships part written here also sets the default content type for the "rels"
    // extension.
    defaults_["rels"] = std::string(CT::relationships);
}

// The cache key joins the package URL and the part name, so a part reached twice from one source
// is copied once and the earlier name is returned. The same part name in another source is copied
// separately.
std::optional<std::string> OutputWorkbook::copyRawPart(SourceBinding& binding, std::string_view sourcePart) {
    const OPCPackage& package = binding.src->package();
    const std::string key = package.url().string() + "|" + std::string(sourcePart);
    // copied_ is only filled after a successful copy, so a part that failed is tried again each
    // time it is reached.
    if (const auto done = copied_.find(key); done != copied_.end()) return done->second;
    const ZipArchive::Entry* entry = package.zip().entry(sourcePart);
    if (entry == nullptr) return std::nullopt;
    const std::string name = newPartName(sourcePart);
    auto poll = [this] { return isCancelled(); };
    try {
        zip_.copyRaw(*entry, package.zip(), name, poll);
    } catch (const CorvalenError& error) {
        // Only corruption is turned into a warning; any other error, including one that stops the
        // copy, propagates.
        if (error.kind() != CorvalenError::Kind::corrupt) throw;
        // The wording of the warning depends on whether the error description mentions "checksum".
        const bool checksum = error.description().find("checksum") != std::string::npos;
        note(ReportNote::Severity::warning, std::nullopt,
             "Part " + std::string(sourcePart) + " is damaged (" +
                 (checksum ? "it fails its checksum" : "its data is inconsistent") + ") and was not copied.");
        return std::nullopt;
    }
    written_.insert(UnicodeText::caseInsensitiveKey(name));
    registerContentType(name, std::nullopt, &package, sourcePart);
    // Recorded before the new part is queued, so a relationship chain that leads back to this part
    // hits the cache instead of copying it again.
    copied_[key] = name;
    pendingRelated_.push_back({&binding, std::string(sourcePart), name});
    // Returns at once when called from inside a running drain.
    drainRelatedParts();
    return name;
}

} // namespace Corvalen
