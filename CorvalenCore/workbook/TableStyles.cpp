// Custom table styles carried from a source style sheet into the destination.

#include "platform/UnicodeText.h"
#include "workbook/StyleMap.h"
#include "workbook/StyleMerger.h"
#include "workbook/StyleText.h"

namespace Corvalen {

namespace {

// Both names are compared by text key.
bool hasName(const XElement& style, std::string_view name) {
    const std::optional<std::string> own = style.attr("name");
    return own && UnicodeText::textKey(*own) == UnicodeText::textKey(name);
}

} // namespace

// Names beginning with "TableStyle" are taken as built in and left alone, and only the first
// source style with the name is used. When the destination has no tableStyles element, one is
// inserted before the name check, with count 0 and default table and pivot styles. Each parseable
// dxfId is passed through map.dxf, which imports the differential format on first use; others stay
// as they are.
void StyleMerger::mergeTableStyles(std::string_view name, StyleMap& map) {
    if (name.starts_with("TableStyle")) return; // built in
    const std::optional<XElement> sourceStyles = map.source().root().child("tableStyles");
    if (!sourceStyles) return;
    std::optional<XElement> source;
    for (const XElement& style : sourceStyles->children("tableStyle"))
        if (hasName(style, name)) {
            source = style;
            break;
        }
    if (!source) return;

    std::optional<XElement> destStyles = dest_->root().child("tableStyles");
    if (!destStyles)
        destStyles = dest_->insertBySectionOrder(XElement("tableStyles", {XAttr{"count", "0"},
                                                                          XAttr{"defaultTableStyle", "TableStyleMedium2"},
                                                                          XAttr{"defaultPivotStyle", "PivotStyleLight16"}}));
    for (const XElement& style : destStyles->children("tableStyle"))
        if (hasName(style, name)) return; // the destination's own style wins

    XElement copy = source->deepCopy();
    copy.removePrefixedAttributes();
    for (XElement element : copy.children("tableStyleElement")) {
        const std::optional<std::string> text = element.attr("dxfId");
        const std::optional<std::int64_t> dxfId = text ? StyleText::parseInteger(*text) : std::nullopt;
        if (dxfId) element.setAttr("dxfId", std::to_string(map.dxf(*dxfId)));
    }
    destStyles->append(copy);
    // The count is recomputed from the tableStyle children rather than incremented.
    destStyles->setAttr("count", std::to_string(destStyles->children("tableStyle").size()));
}

} // namespace Corvalen
