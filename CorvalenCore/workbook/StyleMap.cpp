/*
 * Maps style indexes of a source workbook to indexes in a merge destination. Without a merger each
 * index maps to itself. With one, xf and dxf import the source entry on first request and cache
 * the destination index. Importing copies the element without prefixed attributes and points its
 * number-format, font, fill and border references at interned destination entries. Where the
 * themes or palettes differ, resolve turns theme and indexed colours and scheme fonts into
 * explicit values.
 */
#include "workbook/StyleMap.h"

#include "platform/UnicodeText.h"
#include "workbook/StyleMerger.h"
#include "workbook/StyleText.h"

namespace Corvalen {

namespace {

using Section = StyleBook::Section;

// A missing or unparseable attribute reads as 0, so the reference falls back to index 0.
std::int64_t integerAttr(const XElement& e, std::string_view name) {
    const std::optional<std::string> text = e.attr(name);
    return text ? StyleText::parseInteger(*text).value_or(0) : 0;
}

XElement importedCopy(const XElement& e) {
    XElement copy = e.deepCopy();
    copy.removePrefixedAttributes();
    return copy;
}

} // namespace

StyleMap::StyleMap(std::shared_ptr<StyleBook> source) : source_(std::move(source)) {}

// Each flag is fixed here. Theme colours are rewritten only when the colour lists differ, and
// fonts only when either theme font differs by textKey. Indexed colours are rewritten only when
// the custom palettes differ; absent on both sides counts as equal.
StyleMap::StyleMap(std::shared_ptr<StyleBook> source, StyleMerger& merger)
    : merger_(&merger), source_(std::move(source)) {
    const Theme& from = source_->theme();
    const Theme& to = merger.dest().theme();
    resolveTheme_ = from.colors != to.colors;
    resolveFonts_ = UnicodeText::textKey(from.minorFont) != UnicodeText::textKey(to.minorFont) ||
                    UnicodeText::textKey(from.majorFont) != UnicodeText::textKey(to.majorFont);
    resolvePalette_ = source_->customPalette() != merger.dest().customPalette();
}

// Cached per source index, so each source xf is imported and interned once however many cells use
// it.
std::int64_t StyleMap::xf(std::int64_t index) {
    if (!merger_) return index;
    if (const auto it = xfCache_.find(index); it != xfCache_.end()) return it->second;
    const std::int64_t mapped = importXf(index);
    xfCache_.emplace(index, mapped);
    return mapped;
}

std::int64_t StyleMap::dxf(std::int64_t index) {
    if (!merger_) return index;
    if (const auto it = dxfCache_.find(index); it != dxfCache_.end()) return it->second;
    const std::int64_t mapped = importDxf(index);
    dxfCache_.emplace(index, mapped);
    return mapped;
}

void StyleMap::mergeTableStyles(std::string_view name) {
    if (merger_) merger_->mergeTableStyles(name, *this);
}

// Ids below firstCustomId stay unchanged. A custom id becomes the destination id for the same
// format code, or "0" when the source has no code for it.
void StyleMap::importNumFmt(XElement& xf) {
    if (!xf.attr("numFmtId")) return;
    const std::int64_t id = integerAttr(xf, "numFmtId");
    if (id < NumFmt::firstCustomId) return;
    const std::optional<std::string> code = source_->formatCode(id);
    xf.setAttr("numFmtId", code ? std::to_string(merger_->numFmtId(*code)) : std::string("0"));
}

// A reference to a missing source entry becomes "0". Otherwise the entry is copied, its colours
// and fonts are resolved, and the reference becomes the index intern returns.
void StyleMap::importParts(XElement& xf) {
    constexpr std::pair<std::string_view, Section> parts[] = {
        {"fontId", Section::fonts}, {"fillId", Section::fills}, {"borderId", Section::borders}};
    for (const auto& [attribute, section] : parts) {
        const std::optional<XElement> element = source_->element(section, integerAttr(xf, attribute));
        if (!element) {
            xf.setAttr(attribute, "0");
            continue;
        }
        XElement copy = importedCopy(*element);
        resolve(copy);
        xf.setAttr(attribute, std::to_string(merger_->intern(section, copy)));
    }
}

// An xf index outside the source maps to 0. The cell xf's own references are rewritten first, then
// its xfId is pointed at the imported cellStyleXfs entry, or "0" when that entry is missing.
std::int64_t StyleMap::importXf(std::int64_t index) {
    const std::optional<XElement> source = source_->xf(index);
    if (!source) return 0;
    XElement x = importedCopy(*source);
    importNumFmt(x);
    importParts(x);

    const std::int64_t xfId = integerAttr(x, "xfId");
    if (const std::optional<XElement> styleXf = source_->element(Section::cellStyleXfs, xfId)) {
        XElement c = importedCopy(*styleXf);
        importNumFmt(c);
        importParts(c);
        const std::int64_t n = merger_->intern(Section::cellStyleXfs, c);
        x.setAttr("xfId", std::to_string(n));
        // Each cell style naming the source style xf is appended only when addCellStyleName
        // accepts its name, with its xfId set to the new index.
        for (const XElement& style : source_->cellStylesForXf(xfId)) {
            if (!merger_->addCellStyleName(style.attr("name").value_or(""))) continue;
            XElement copy = importedCopy(style);
            copy.setAttr("xfId", std::to_string(n));
            merger_->dest().append(Section::cellStyles, copy);
        }
    } else {
        x.setAttr("xfId", "0");
    }
    return merger_->intern(Section::cellXfs, x);
}

// Unlike an xf, a dxf is resolved and interned whole; no number-format or part references are
// rewritten.
std::int64_t StyleMap::importDxf(std::int64_t index) {
    const std::optional<XElement> source = source_->element(Section::dxfs, index);
    if (!source) return 0;
    XElement copy = importedCopy(*source);
    resolve(copy);
    return merger_->intern(Section::dxfs, copy);
}

// Walks the whole element recursively. A theme colour becomes "FF" plus the source theme colour
// with its tint applied, and an index outside the colour list uses "000000"; theme and tint are
// then removed.
void StyleMap::resolve(XElement& e) const {
    const std::string local = e.localName();
    if (local == "color" || local == "fgColor" || local == "bgColor") {
        const std::optional<std::string> themeText = resolveTheme_ ? e.attr("theme") : std::nullopt;
        const std::optional<std::int64_t> themeIndex = themeText ? StyleText::parseInteger(*themeText) : std::nullopt;
        if (themeIndex) {
            const std::optional<std::string> tintText = e.attr("tint");
            // A missing or unparseable tint counts as 0.
            const double tint = tintText ? StyleText::parseFiniteDecimal(*tintText).value_or(0) : 0;
            const std::vector<std::string>& colors = source_->theme().colors;
            const std::string color = *themeIndex >= 0 && *themeIndex < static_cast<std::int64_t>(colors.size())
                                          ? colors[static_cast<std::size_t>(*themeIndex)]
                                          : std::string("000000");
            e.setAttr("rgb", "FF" + Theme::tint(color, tint));
            e.setAttr("theme", std::nullopt);
            e.setAttr("tint", std::nullopt);
        } else if (resolvePalette_) {
            const std::optional<std::string> indexedText = e.attr("indexed");
            const std::optional<std::int64_t> indexed = indexedText ? StyleText::parseInteger(*indexedText) : std::nullopt;
            // Indexes 0 to 63 resolve from the source's custom palette when it has one, else from
            // the default palette. An index beyond that palette's length is left as it is.
            if (indexed && *indexed >= 0 && *indexed < 64) {
                const auto& custom = source_->customPalette();
                const std::size_t size = custom ? custom->size() : defaultIndexedPalette.size();
                if (static_cast<std::size_t>(*indexed) < size) {
                    const auto i = static_cast<std::size_t>(*indexed);
                    const std::string entry = custom ? (*custom)[i] : std::string(defaultIndexedPalette[i]);
                    e.setAttr("rgb", "FF" + entry);
                    e.setAttr("indexed", std::nullopt);
                }
            }
        }
    }
    // A font with a scheme takes the source theme's font: "major" picks majorFont, any other value
    // minorFont. A name element is inserted first when missing, and scheme is removed.
    if (resolveFonts_ && local == "font") {
        const std::optional<XElement> scheme = e.child("scheme");
        const std::optional<std::string> value = scheme ? scheme->attr("val") : std::nullopt;
        if (value) {
            const Theme& theme = source_->theme();
            const std::string& font = *value == "major" ? theme.majorFont : theme.minorFont;
            if (std::optional<XElement> name = e.child("name")) {
                name->setAttr("val", font);
            } else {
                std::vector<XElement::Child> nodes = e.childNodes();
                nodes.insert(nodes.begin(), XElement("name", {XAttr{"val", font}}));
                e.setChildNodes(nodes);
            }
            e.removeChildren("scheme");
        }
    }
    // Children are resolved too, so colours nested in fonts, fills and borders are reached.
    for (XElement child : e.elements()) resolve(child);
}

} // namespace Corvalen
