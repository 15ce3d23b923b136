/*
 * Keeps a workbook's styles part as an element tree. load parses the bytes, or starts from an
 * empty styleSheet. The constructor then makes sure every section exists, inserting missing ones
 * in sectionOrder, and adds the default entries each index-0 reference needs. Indexed access goes
 * through per-section lists cached in lists_. append keeps a list in step with the tree, and
 * refreshCounts rebuilds every list together with its count attribute. xml refreshes the counts,
 * puts font children in schema order and serialises; formatCode and cellStylesForXf build their
 * lookup tables lazily.
 */
#include "workbook/StyleBook.h"

#include "package/XMLEscaping.h"
#include "package/XMLNamespaces.h"
#include "package/XMLWriter.h"
#include "platform/UnicodeText.h"
#include "base/CorvalenError.h"
#include "workbook/StyleText.h"

#include <algorithm>

namespace Corvalen {

namespace {

// Returns the name's index in sectionOrder, or sectionOrder.size() (11) when the name is absent;
// callers read 11 as an unknown name.
std::size_t orderPosition(std::string_view name) {
    for (std::size_t k = 0; k < StyleBook::sectionOrder.size(); ++k)
        if (StyleBook::sectionOrder[k] == name) return k;
    return StyleBook::sectionOrder.size(); // not in the list
}

// The last six characters of an rgb value, upper-cased.
std::string paletteEntry(const std::string& rgb) {
    // Counts graphemes, not bytes, so the cut never splits a character: "FF00FF00" keeps "00FF00",
    // and a value of six graphemes or fewer is kept whole.
    const std::size_t count = UnicodeText::graphemeCount(rgb);
    const std::size_t from = count > 6 ? UnicodeText::graphemePrefixBytes(rgb, count - 6) : 0;
    return StyleText::upperCased(std::string_view(rgb).substr(from));
}

XElement emptyElement(std::string_view name) { return XElement(name); }

// The children of a font in the order of the schema's sequence. Some writers (openpyxl) put the
// name first, which the schema refuses; unknown children keep their order after the known ones.
void orderFontChildren(const XElement& font) {
    static constexpr std::string_view sequence[] = {"b",         "i",  "strike", "condense", "extend",
                                                    "outline",   "shadow", "u",  "vertAlign", "sz",
                                                    "color",     "name", "family", "charset", "scheme"};
    // Non-element children and unknown elements both rank 15, after every known name. For an
    // unknown name, std::find returns the end of the 15-entry sequence.
    auto rank = [](const XElement::Child& child) {
        const XElement* element = std::get_if<XElement>(&child);
        if (!element) return std::size(sequence);
        const std::string local = element->localName();
        const auto at = std::find(std::begin(sequence), std::end(sequence), local);
        return static_cast<std::size_t>(at - std::begin(sequence));
    };
    std::vector<XElement::Child> children = font.childNodes();
    // A font already in order is left untouched, so its children are rewritten only when one is
    // out of place.
    if (std::is_sorted(children.begin(), children.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); }))
        return;
    // The sort is stable, so children of equal rank, such as several unknown ones, keep their
    // relative order; for example, name, sz, b becomes b, sz, name.
    std::stable_sort(children.begin(), children.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    XElement(font).setChildNodes(children);
}

XElement withChildren(std::string_view name, std::vector<XAttr> attrs, const std::vector<XElement>& children) {
    XElement e(name, attrs);
    for (const XElement& c : children) e.append(c);
    return e;
}

} // namespace

// Without bytes, the book starts from an empty styleSheet declaring the main namespace. A prefixed
// root such as "x:styleSheet" gets the main namespace added as default and its "x" prefix
// stripped, which leaves unprefixed names.
std::shared_ptr<StyleBook> StyleBook::load(std::optional<std::string_view> bytes, const Theme& theme,
                                           const std::string& label) {
    if (!bytes) return std::make_shared<StyleBook>(XElement("styleSheet", {XAttr{"xmlns", std::string(XML::mainNamespace)}}), theme);
    XElement root = XElement::parse(*bytes, label);
    if (root.localName() != "styleSheet") throw CorvalenError::corrupt(label, "styles part is not a style sheet");
    const std::string name = root.name();
    const std::size_t colon = name.find(':');
    if (colon != std::string::npos) {
        root.addDefaultMainNamespace();
        root.stripPrefix(std::string_view(name).substr(0, colon));
    }
    return std::make_shared<StyleBook>(root, theme);
}

StyleBook::StyleBook(XElement root, Theme theme) : root_(std::move(root)), theme_(std::move(theme)) {
    sections_.reserve(sectionNames.size());
    // The handles are pushed in sectionNames order, which matches the Section enum, so sections_
    // can be indexed by Section. A missing section is created with count "0".
    for (std::string_view name : sectionNames) sections_.push_back(ensureSection(name));

    // A colors/indexedColors block replaces the built-in palette. An rgbColor without rgb is read
    // as "FF000000" and stored as "000000".
    if (const std::optional<XElement> colors = root_.child("colors")) {
        if (const std::optional<XElement> indexed = colors->child("indexedColors")) {
            std::vector<std::string> palette;
            for (const XElement& entry : indexed->children("rgbColor"))
                palette.push_back(paletteEntry(entry.attr("rgb").value_or("FF000000")));
            customPalette_ = std::move(palette);
        }
    }

    XElement& fonts = sections_[static_cast<std::size_t>(Section::fonts)];
    // An empty fonts section gets an 11-point Calibri font so that fontId 0 exists.
    if (fonts.elements().empty())
        fonts.append(withChildren("font", {}, {XElement("sz", {XAttr{"val", "11"}}), XElement("name", {XAttr{"val", "Calibri"}})}));
    XElement& fills = sections_[static_cast<std::size_t>(Section::fills)];
    // Pads fills to at least two entries. An empty section gets "none" then "gray125", while a
    // section with one fill gets a second "none" and no gray125.
    for (std::string_view pattern : {"none", "gray125"})
        if (fills.elements().size() < 2)
            fills.append(withChildren("fill", {}, {XElement("patternFill", {XAttr{"patternType", std::string(pattern)}})}));
    XElement& borders = sections_[static_cast<std::size_t>(Section::borders)];
    if (borders.elements().empty())
        borders.append(withChildren("border", {},
                                    {emptyElement("left"), emptyElement("right"), emptyElement("top"),
                                     emptyElement("bottom"), emptyElement("diagonal")}));
    XElement& styleXfs = sections_[static_cast<std::size_t>(Section::cellStyleXfs)];
    if (styleXfs.elements().empty())
        styleXfs.append(XElement("xf", {{"numFmtId", "0"}, {"fontId", "0"}, {"fillId", "0"}, {"borderId", "0"}}));
    XElement& cellXfs = sections_[static_cast<std::size_t>(Section::cellXfs)];
    if (cellXfs.elements().empty())
        cellXfs.append(
            XElement("xf", {{"numFmtId", "0"}, {"fontId", "0"}, {"fillId", "0"}, {"borderId", "0"}, {"xfId", "0"}}));
    XElement& cellStyles = sections_[static_cast<std::size_t>(Section::cellStyles)];
    if (cellStyles.elements().empty())
        cellStyles.append(XElement("cellStyle", {{"name", "Normal"}, {"xfId", "0"}, {"builtinId", "0"}}));

    // Counts are written after all defaults are appended, so each count matches the final
    // children.
    refreshCounts();
}

// Puts element before the first existing known section that comes later in sectionOrder, or at the
// end if there is none. An unknown name gets position 0, and unknown existing children never stop
// the scan. For example, fills inserted into [numFmts, fonts, cellXfs] lands before cellXfs.
XElement StyleBook::insertBySectionOrder(const XElement& element) {
    const std::string name = element.name();
    std::size_t position = orderPosition(XML::localName(name));
    if (position == sectionOrder.size()) position = 0;
    std::vector<XElement::Child> nodes = root_.childNodes();
    std::size_t at = nodes.size();
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const XElement* e = std::get_if<XElement>(&nodes[k]);
        if (!e) continue;
        const std::size_t p = orderPosition(e->localName());
        if (p < sectionOrder.size() && p > position) {
            at = k;
            break;
        }
    }
    nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(at), element);
    root_.setChildNodes(nodes);
    return element;
}

// Returns the existing child, or a new section with count "0" placed by sectionOrder.
XElement StyleBook::ensureSection(std::string_view name) {
    if (std::optional<XElement> existing = root_.child(name)) return *existing;
    return insertBySectionOrder(XElement(name, {XAttr{"count", "0"}}));
}

std::shared_ptr<StyleBook> StyleBook::copy() const { return std::make_shared<StyleBook>(root_.deepCopy(), theme_); }

// The loop stops before the last name, dxfs, so any name not among the first seven falls through
// to dxfs.
const XElement& StyleBook::section(std::string_view name) const {
    for (std::size_t k = 0; k + 1 < sectionNames.size(); ++k)
        if (sectionNames[k] == name) return sections_[k];
    return sections_[static_cast<std::size_t>(Section::dxfs)];
}

// Takes a snapshot of the section's element children on first use. The snapshot stays accurate
// only while changes go through append or are followed by refreshCounts.
const std::vector<XElement>& StyleBook::elements(Section s) const {
    auto& list = lists_[static_cast<std::size_t>(s)];
    if (!list) list = sections_[static_cast<std::size_t>(s)].elements();
    return *list;
}

std::optional<XElement> StyleBook::element(Section s, std::int64_t index) const {
    const std::vector<XElement>& list = elements(s);
    if (index < 0 || index >= static_cast<std::int64_t>(list.size())) return std::nullopt;
    return list[static_cast<std::size_t>(index)];
}

// Updates the tree and the cached list together, so the returned index, the list size minus one,
// addresses the new element at once. The count attribute waits for refreshCounts.
std::int64_t StyleBook::append(Section s, const XElement& element) {
    elements(s); // the list must exist before the append it records
    sections_[static_cast<std::size_t>(s)].append(element);
    auto& list = *lists_[static_cast<std::size_t>(s)];
    list.push_back(element);
    return static_cast<std::int64_t>(list.size()) - 1;
}

// Rebuilds every cached list from the tree and writes its size as that section's count.
void StyleBook::refreshCounts() {
    for (std::size_t k = 0; k < sections_.size(); ++k) {
        lists_[k] = sections_[k].elements();
        sections_[k].setAttr("count", std::to_string(lists_[k]->size()));
    }
    // An empty numFmts is taken out of the root's children, and a non-empty one that is not a
    // child goes back in as the first child. The handle in sections_ stays either way, so the
    // section can return after later appends.
    const XElement& numFmts = sections_[static_cast<std::size_t>(Section::numFmts)];
    const bool empty = lists_[static_cast<std::size_t>(Section::numFmts)]->empty();
    if (empty) {
        std::vector<XElement::Child> nodes = root_.childNodes();
        const auto isNumFmts = [&](const XElement::Child& c) {
            const XElement* e = std::get_if<XElement>(&c);
            return e && *e == numFmts;
        };
        if (std::any_of(nodes.begin(), nodes.end(), isNumFmts)) {
            std::erase_if(nodes, isNumFmts);
            root_.setChildNodes(nodes);
        }
    } else if (!root_.child("numFmts")) {
        std::vector<XElement::Child> nodes = root_.childNodes();
        nodes.insert(nodes.begin(), numFmts);
        root_.setChildNodes(nodes);
    }
}

// Counts are refreshed first so the lists walked below are current. The fonts of both fonts and
// dxfs are reordered, and the main namespace is declared as default before writing.
std::string StyleBook::xml() {
    refreshCounts();
    for (const XElement& font : elements(Section::fonts)) orderFontChildren(font);
    for (const XElement& dxf : elements(Section::dxfs))
        if (const std::optional<XElement> font = dxf.child("font")) orderFontChildren(*font);
    root_.addDefaultMainNamespace();
    XMLWriter writer;
    writer.declaration();
    root_.write(writer);
    return std::move(writer.buf);
}

// Builds numFmtTable_ from numFmts and rebuilds it whenever the element count differs from the
// count it was built for. That count starts at -1, so the first call always builds. For a repeated
// id, the first entry with that id and a formatCode wins; entries lacking either attribute are
// ignored.
std::optional<std::string> StyleBook::formatCode(std::int64_t numFmtId) const {
    const std::vector<XElement>& formats = elements(Section::numFmts);
    if (numFmtTableCount_ != static_cast<std::int64_t>(formats.size())) {
        numFmtTable_.clear();
        for (const XElement& f : formats) {
            const std::optional<std::string> idText = f.attr("numFmtId");
            if (!idText) continue;
            const std::optional<std::int64_t> id = StyleText::parseInteger(*idText);
            if (!id || numFmtTable_.contains(*id)) continue;
            std::optional<std::string> code = f.attr("formatCode");
            if (!code) continue;
            numFmtTable_.emplace(*id, std::move(*code));
        }
        numFmtTableCount_ = static_cast<std::int64_t>(formats.size());
    }
    const auto it = numFmtTable_.find(numFmtId);
    if (it == numFmtTable_.end()) return std::nullopt;
    return it->second;
}

// Groups cellStyles by xfId once, on the first call, with a missing or unparseable xfId keyed as
// -1. An id with no styles gives an empty list.
std::vector<XElement> StyleBook::cellStylesForXf(std::int64_t xfId) const {
    if (!csByXf_) {
        csByXf_.emplace();
        for (const XElement& style : elements(Section::cellStyles)) {
            const std::optional<std::string> text = style.attr("xfId");
            const std::int64_t key = text ? StyleText::parseInteger(*text).value_or(-1) : -1;
            (*csByXf_)[key].push_back(style);
        }
    }
    const auto it = csByXf_->find(xfId);
    if (it == csByXf_->end()) return {};
    return it->second;
}

} // namespace Corvalen
