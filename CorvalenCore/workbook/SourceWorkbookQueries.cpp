// Questions tools ask of an opened workbook beyond what opening reads. None of them throws: what
// cannot be read counts as absent.
#include "workbook/SourceWorkbook.h"

#include "package/XMLWriter.h"
#include "platform/UnicodeText.h"
#include "base/CorvalenError.h"
#include "workbook/OPCPaths.h"
#include "workbook/RelType.h"

#include <unordered_map>
#include <unordered_set>

namespace Corvalen {

namespace {

// Largest decompressed size read from one external-link part: 8 << 20, which is 8,388,608 bytes.
constexpr std::uint64_t externalLinkCap = std::uint64_t{8} << 20;
// Only the first 2,000,000 bytes of an external-link part that was read are searched for link
// markers.
constexpr std::size_t externalLinkSearched = 2'000'000;

// Deletes each occurrence of piece. The search resumes at the erase point, so text before it is
// not scanned again: removing "ab" from "aabb" leaves "ab".
std::string removeAll(std::string text, std::string_view piece) {
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at))
        text.erase(at, piece.size());
    return text;
}

} // namespace

// Reports each entry the zip reader skipped, with its reason. An entry counts as copyable raw when
// the raw-only list holds an entry of the same name.
std::vector<SkippedPart> SourceWorkbook::skippedParts() const {
    const ZipArchive& zip = package_->zip();
    std::unordered_set<std::string> rawOnly;
    for (const ZipArchive::Entry& e : zip.rawOnly()) rawOnly.insert(e.name);
    std::vector<SkippedPart> out;
    for (const ZipArchive::Skipped& s : zip.skipped()) out.push_back({s.name, s.reason, rawOnly.contains(s.name)});
    return out;
}

// Finds a skipped part that cannot be copied raw but is still named somewhere. It checks
// relationship targets in every .rels entry, in zip entry order, then content-type overrides.
// Names are compared lower-cased, and the result uses the spelling of the side that refers to the
// part.
std::optional<LostPart> SourceWorkbook::lostReferencedPart() const {
    std::unordered_map<std::string, std::string> lost; // lower-cased name -> reason, the first one wins
    for (const SkippedPart& s : skippedParts())
        if (!s.rawCopyPossible) lost.emplace(UnicodeText::lowercased(s.name), s.reason);
    // With no uncopyable skipped part, nothing can be lost, so the zip is not scanned.
    if (lost.empty()) return std::nullopt;

    const ZipArchive& zip = package_->zip();
    for (const ZipArchive::Entry& e : zip.entries()) {
        if (!UnicodeText::lowercased(e.name).ends_with(".rels")) continue;
        // The owner part comes from stripping every "_rels/" and ".rels":
        // "xl/worksheets/_rels/sheet1.xml.rels" becomes "xl/worksheets/sheet1.xml".
        const std::string owner = removeAll(removeAll(e.name, "_rels/"), ".rels");
        Relationships rels;
        // A relationships part that fails to parse is passed over and does not fail the query.
        try {
            rels = Relationships::parse(zip.entryData(e, OPCPackage::wholePartCap), package_->fileName(), owner);
        } catch (const CorvalenError&) {
            continue;
        }
        for (const Relationship& r : rels.items) {
            // Relationships without a resolved part cannot name a lost entry.
            if (!r.part) continue;
            if (const auto it = lost.find(UnicodeText::lowercased(*r.part)); it != lost.end())
                return LostPart{*r.part, it->second};
        }
    }
    // A lost part still listed as an override also counts, even when no relationship points to it.
    for (const auto& [part, type] : package_->contentTypes().overrides)
        if (const auto it = lost.find(UnicodeText::lowercased(part)); it != lost.end()) return LostPart{part, it->second};
    return std::nullopt;
}

// Collects the lower-cased name attribute of every table part related to the given sheets. Any of
// these makes a sheet add nothing: no relationships part, a .rels that fails to parse, or a table
// part that fails to parse. The set merges names that differ only in case.
std::set<std::string> SourceWorkbook::tableNames(const std::vector<SheetRef>& sheets) const {
    const OPCPackage& pkg = *package_;
    std::set<std::string> names;
    for (const SheetRef& sheet : sheets) {
        const std::string relsName = OPC::relsPath(sheet.part);
        if (!pkg.hasPart(relsName)) continue;
        Relationships rels;
        try {
            rels = Relationships::parse(pkg.partData(relsName, OPCPackage::wholePartCap), pkg.fileName(), sheet.part);
        } catch (const CorvalenError&) {
            continue;
        }
        for (const Relationship& r : rels.items) {
            if (r.type != RelType::table || !r.part) continue;
            try {
                const XElement root = XElement::parse(pkg.partData(*r.part, OPCPackage::wholePartCap),
                                                      pkg.partLabel(*r.part));
                if (const auto name = root.attr("name")) names.insert(UnicodeText::lowercased(*name));
            } catch (const CorvalenError&) {
            }
        }
    }
    return names;
}

std::set<std::string> SourceWorkbook::allTableNames() const { return tableNames(worksheets()); }

// Searches each external-link part's text for "ddeLink" or "oleLink" and stops at the first hit.
// The answer is cached in ddeCache_, so later calls return it without reading the zip.
bool SourceWorkbook::hasDDELinks() {
    if (ddeCache_) return *ddeCache_;
    bool found = false;
    const ZipArchive& zip = package_->zip();
    for (const std::string& path : externalLinkParts_) {
        const ZipArchive::Entry* entry = zip.entry(path);
        // Listed paths with no zip entry are skipped.
        if (!entry) continue;
        std::string bytes;
        try {
            bytes = zip.entryData(*entry, externalLinkCap);
        } catch (const CorvalenError&) {
            continue;
        }
        // The text is cut before searching, so a marker past 2,000,000 bytes in a part is not
        // seen.
        if (bytes.size() > externalLinkSearched) bytes.resize(externalLinkSearched);
        const std::string text = UnicodeText::repairUTF8(bytes);
        if (text.find("ddeLink") != std::string::npos || text.find("oleLink") != std::string::npos) {
            found = true;
            break;
        }
    }
    ddeCache_ = found;
    return found;
}

// Returns a rewritten theme only when Theme::ensureScriptFonts reports a change. It returns
// nullopt both when nothing changed and when the theme cannot be parsed.
std::optional<std::string> SourceWorkbook::themeXML(std::string_view themeBytes) {
    try {
        XElement root = XElement::parse(themeBytes, "theme");
        bool changed = false;
        Theme::ensureScriptFonts(root, changed);
        if (!changed) return std::nullopt;
        XMLWriter writer;
        writer.buf.reserve(512);
        writer.declaration();
        root.write(writer);
        return writer.data();
    } catch (const CorvalenError&) {
        return std::nullopt;
    }
}

} // namespace Corvalen
