/*
 * Filters a worksheet's extension list during a sheet transform. rewriteExtLst checks each ext
 * child against two uri tables, then rewrites the formulas inside the survivors through
 * rewriteExtensionFormulas and discards any that still cannot be carried over. Each discarded
 * extension adds a readable feature name to stats.droppedFeatures.
 */
#include "sheet/SheetTransformer.h"

#include "package/XMLEscaping.h"
#include "workbook/StyleMap.h"

namespace Corvalen {

namespace {

using URITable = std::map<std::string, std::string, std::less<>>;

// Appended to a cell-bound feature name to show it was dropped because the grid moved.
const std::string_view cellsMoved = " (cells moved)";

} // namespace

const URITable& SheetTransformer::droppedExtensionURIs() {
    static const URITable table = {
        {"{A8765BA9-456A-4dab-B4F3-ACF838C121DE}", "slicers"},
        {"{3A4CF648-6AED-40f4-86FF-DC5316D8AED3}", "slicers"},
        {"{BBE1A952-AA13-448e-AADC-164F8A28A991}", "slicers"},
        {"{7E03D99C-DC04-49d9-9315-930204A7B6E9}", "timelines"},
    };
    return table;
}

const URITable& SheetTransformer::cellBoundExtensionURIs() {
    static const URITable table = {
        {"{78C0D931-6437-4d4b-A34F-4E9C5DE2A777}", "extended conditional formatting (data bars, icon sets)"},
        {"{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}", "extended data validation lists"},
        {"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}", "sparklines"},
    };
    return table;
}

std::vector<XElement> SheetTransformer::rewriteExtLst(XElement element) {
    std::vector<XElement> kept;
    for (XElement ext : element.children("ext")) {
        const std::string uri = ext.attr("uri").value_or("");
        // Slicers and timelines are dropped only outside in-place mode.
        if (const auto it = droppedExtensionURIs().find(uri); it != droppedExtensionURIs().end() && !cfg_.inPlace) {
            stats.droppedFeatures.insert(it->second);
            continue;
        }
        // Cell-bound extensions carry cell ranges, so they are dropped whenever the grid is not
        // identity or all extensions are dropped.
        if (cfg_.dropAllExtensions || !identityGrid_) {
            if (const auto it = cellBoundExtensionURIs().find(uri); it != cellBoundExtensionURIs().end()) {
                std::string feature = it->second;
                feature += cellsMoved;
                stats.droppedFeatures.insert(std::move(feature));
                continue;
            }
        }
        // Formulas are rewritten first; the two checks below can still discard the rewritten ext.
        const bool unconvertible = rewriteExtensionFormulas(ext);
        if (!cfg_.inPlace && refersToDroppedPart(ext)) {
            stats.droppedFeatures.insert("an extension whose parts could not be copied");
            continue;
        }
        if (unconvertible) {
            stats.droppedFeatures.insert(
                "extended conditional formatting or validation that points at content that is not in the result");
            continue;
        }
        kept.push_back(ext);
    }
    // If nothing is kept, no element is returned at all; otherwise the element's children are
    // replaced by the kept ext nodes only.
    if (kept.empty()) return {};
    std::vector<XElement::Child> nodes(kept.begin(), kept.end());
    element.setChildNodes(nodes);
    return {element};
}

bool SheetTransformer::rewriteExtensionFormulas(XElement& element) {
    // Each formula is judged on the text the part gave it, in this one pass: judging the
    // rewritten text again would apply the row and sheet changes twice.
    bool unconvertible = false;
    const auto walk = [&](auto& self, XElement& e) -> void {
        // Only f elements with a prefixed name count; one failed rewrite marks the whole ext as
        // unconvertible, but the walk continues.
        if (e.localName() == "f" && e.name().find(':') != std::string::npos && !rewriteFormulaElement(e, Anchor{}))
            unconvertible = true;
        for (XElement child : e.elements()) self(self, child);
    };
    walk(walk, element);
    const StyleMap& styles = *cfg_.styleMap;
    // Theme or palette colors are resolved against the style map's source when the map asks for
    // either.
    if (styles.resolveTheme() || styles.resolvePalette()) resolveColors(element, styles.source());
    return unconvertible;
}

} // namespace Corvalen
