/*
 * Writes the workbook-level parts of an in-place rewrite: shared strings, styles, the workbook
 * part with its defined names and calculation settings, its relationships and the content types.
 * writeSharedStrings and writeStyles may create a new part under a free name and set needNewSST or
 * needNewStyles. writeWorkbook and writeContentTypes read those flags to add the matching
 * relationship and override, so the first two must run before them. Run::written holds the part
 * keys already in use, so new names never overwrite an existing entry.
 */
#include "tools/inplace/InPlaceRun.h"

#include "package/XElement.h"
#include "package/XMLEscaping.h"
#include "package/XMLWriter.h"
#include "sheet/FormulaRewriter.h"
#include "workbook/ContentTypeNames.h"
#include "workbook/OPCPaths.h"
#include "workbook/RelType.h"

#include <algorithm>
#include <charconv>

namespace Corvalen {

namespace {

// `preferred`, or the first of its numbered variants ("xl/styles2.xml" ...) that nothing in the
// package has taken: an unrelated entry of the same name is never overwritten.
std::string freeName(std::string_view preferred, std::unordered_set<std::string>& written) {
    // The numbered suffix goes before the last dot, after the stem.
    const std::size_t dot = preferred.rfind('.');
    std::string name(preferred);
    // With "xl/styles.xml" and "xl/styles2.xml" both taken, the loop settles on "xl/styles3.xml".
    for (int n = 2; written.contains(InPlace::partKey(name)); ++n)
        name = std::string(preferred.substr(0, dot)) + std::to_string(n) + std::string(preferred.substr(dot));
    // Reserving the chosen key makes a later call with the same preferred name pick another.
    written.insert(InPlace::partKey(name));
    return name;
}

std::string serialised(XElement& root) {
    root.addDefaultMainNamespace();
    XMLWriter writer;
    writer.declaration();
    root.write(writer);
    return std::move(writer.buf);
}

bool hasLocalName(const XElement& element, std::initializer_list<std::string_view> names) {
    const std::string local = element.localName();
    for (std::string_view n : names)
        if (local == n) return true;
    return false;
}

} // namespace

void InPlaceRewriter::writeSharedStrings(Run& r) {
    auto body = [this](ZipSink& sink) { sst.writeTo(sink); };
    // An existing shared-strings part is rewritten under its own name. Otherwise a new part is
    // created only when strings were added, and it then needs a relationship and a content type.
    if (src->sstPart()) {
        zip.addEntry(r.sharedStringsName, body);
    } else if (sst.count() > 0) {
        r.sharedStringsName = freeName("xl/sharedStrings.xml", r.written);
        zip.addEntry(r.sharedStringsName, body);
        needNewSST = true;
    }
}

void InPlaceRewriter::writeStyles(Run& r) {
    if (src->stylesPart()) {
        zip.addData(r.stylesName, merger.dest().xml());
    } else if (merger.dest().cellXfCount() > src->styles()->cellXfCount()) {
        r.stylesName = freeName("xl/styles.xml", r.written);
        zip.addData(r.stylesName, merger.dest().xml());
        needNewStyles = true;
    }
}

void InPlaceRewriter::writeWorkbook(const FormulaContext& ctx, const std::optional<std::string>& droppedPart, Run& r) {
    const OPCPackage& package = src->package();
    const std::string& part = package.workbookPart();
    XElement root = XElement::parse(package.zip().data(part, InPlace::wholePartLimit), package.partLabel(part));

    if (std::optional<XElement> names = root.child("definedNames")) {
        std::vector<XElement> removed;
        for (XElement name : names->children("definedName")) {
            std::string scope;
            // localSheetId is the sheet's index. It is mapped to the sheet name so the formula is
            // rewritten in that sheet's scope; an unparseable or unmatched id leaves the scope
            // empty, that is workbook-wide.
            if (const std::optional<std::string> id = name.attr("localSheetId")) {
                std::int64_t index = -1;
                const char* end = id->data() + id->size();
                if (const auto [ptr, ec] = std::from_chars(id->data(), end, index); ec == std::errc() && ptr == end)
                    for (const SheetRef& sheet : src->sheets())
                        if (sheet.index == index) {
                            scope = sheet.name;
                            break;
                        }
            }
            const FormulaResult result = FormulaRewriter::rewrite(name.text(), scope, ctx);
            // A changed formula is escaped into the element's text; an unchanged one is left as it
            // was.
            if (result.kind == FormulaResult::Kind::changed) {
                name.setChildNodes({XElement::Text{XML::escapeText(result.text)}});
            } else if (result.kind == FormulaResult::Kind::unconvertible) {
                const std::string title = name.attr("name").value_or("");
                // User names that lose their cells become #REF!, while built-in "_xlnm" names are
                // removed after the loop.
                if (!title.starts_with("_xlnm")) {
                    name.setChildNodes({XElement::Text{"#REF!"}});
                    note(ReportNote::Severity::warning, std::nullopt,
                         "Defined name " + title +
                             " pointed at removed cells; it now refers to #REF! (as Excel does). Check it, or define it "
                             "again.");
                } else {
                    removed.push_back(name);
                    std::string shown = title;
                    // Six characters are the length of "_xlnm.", so "_xlnm.Print_Area" is shown as
                    // "Print_Area".
                    for (std::size_t at; (at = shown.find("_xlnm.")) != std::string::npos;) shown.erase(at, 6);
                    note(ReportNote::Severity::dropped, std::nullopt,
                         "The print setting " + shown + " pointed at removed cells and was removed.");
                }
            }
        }
        // Removed names are filtered out by comparing elements for equality; text and other
        // non-element nodes are always kept.
        if (!removed.empty()) {
            std::vector<XElement::Child> kept;
            for (const XElement::Child& child : names->childNodes()) {
                const XElement* element = std::get_if<XElement>(&child);
                if (element == nullptr || std::find(removed.begin(), removed.end(), *element) == removed.end())
                    kept.push_back(child);
            }
            names->setChildNodes(kept);
        }
    }

    // When formulas changed or cells moved, full recalculation on load is asked for, so stale
    // cached values are not shown.
    if (formulasChanged || !ctx.gridMaps.empty()) {
        if (std::optional<XElement> calc = root.child("calcPr")) {
            calc->setAttr("fullCalcOnLoad", "1");
        } else {
            // Schema order: calcPr follows sheets, functionGroups, externalReferences and definedNames.
            std::vector<XElement::Child> children = root.childNodes();
            // The insertion point defaults to the end and moves past the last listed sibling: with
            // sheets then definedNames present, calcPr goes right after definedNames.
            std::size_t at = children.size();
            for (std::size_t i = 0; i < children.size(); ++i)
                if (const XElement* e = std::get_if<XElement>(&children[i]);
                    e && hasLocalName(*e, {"sheets", "functionGroups", "externalReferences", "definedNames"}))
                    at = i + 1;
            XElement fresh("calcPr", {XAttr{"fullCalcOnLoad", "1"}});
            children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), fresh);
            root.setChildNodes(children);
        }
    }
    zip.addData(r.workbookName, serialised(root));

    Relationships rels = src->workbookRels();
    // The dropped part's relationship goes with it, matched by part key rather than exact
    // spelling.
    if (droppedPart)
        std::erase_if(rels.items, [&](const Relationship& rel) {
            return rel.part && InPlace::partKey(*rel.part) == InPlace::partKey(*droppedPart);
        });
    // New parts are addressed relative to the workbook part, so "xl/styles2.xml" from
    // "xl/workbook.xml" becomes a path beside it.
    if (needNewStyles) rels.add(RelType::styles, OPC::relativePath(r.stylesName, part), false, std::nullopt, part);
    if (needNewSST)
        rels.add(RelType::sharedStrings, OPC::relativePath(r.sharedStringsName, part), false, std::nullopt, part);
    // The relationships are written beside the workbook under its output name.
    zip.addData(OPC::relsPath(r.workbookName), rels.xml());
}

void InPlaceRewriter::writeContentTypes(const std::optional<std::string>& droppedPart, Run& r) {
    const OPCPackage& package = src->package();
    ContentTypes types = package.contentTypes();
    // Overrides name parts without regard to case: an existing key is edited, never doubled.
    auto keyFor = [&types](const std::string& part) {
        for (const auto& [name, type] : types.overrides)
            if (InPlace::partKey(name) == InPlace::partKey(part)) return name;
        return part;
    };
    // The dropped part loses its override too, so no content type names a missing part.
    if (droppedPart)
        std::erase_if(types.overrides, [&](const auto& o) { return InPlace::partKey(o.first) == InPlace::partKey(*droppedPart); });
    if (needNewStyles) types.overrides[keyFor(r.stylesName)] = std::string(CT::styles);
    if (needNewSST) types.overrides[keyFor(r.sharedStringsName)] = std::string(CT::sharedStrings);
    // A package holding VBA whose workbook is not typed as macro-enabled gets the macro workbook
    // content type on its workbook part.
    if (src->hasVBA() && !package.isMacroEnabled())
        types.overrides[keyFor(package.workbookPart())] = std::string(CT::macroWorkbook);
    zip.addData("[Content_Types].xml", ContentTypes::xml(types.defaults, types.overrides));
}

} // namespace Corvalen
