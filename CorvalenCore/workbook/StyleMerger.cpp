/*
 * Keeps a destination style sheet free of duplicate entries. The lookup tables are built from the
 * destination on the first call that needs them. After that, intern, numFmtId and derivedXf each
 * consult and extend them, so appends to the keyed sections must go through intern for the tables
 * to stay in step with the book. derivedXf builds on the other two: it copies a cell format,
 * interns any fill and font it changes, interns the result and remembers each request.
 */
#include "workbook/StyleMerger.h"

#include "platform/UnicodeText.h"
#include "workbook/StyleText.h"

namespace Corvalen {

namespace {

using Section = StyleBook::Section;

// Sections matched by the key of the whole element; numFmts are matched by code instead.
constexpr Section keyedSections[] = {Section::fonts,        Section::fills,   Section::borders,
                                     Section::cellStyleXfs, Section::cellXfs, Section::dxfs};

std::string keyOf(const XElement& e) { return UnicodeText::textKey(e.canonicalKey()); }

// Rebuilds the child list with `child` at the front, so the new element comes before any text and
// elements already there.
void insertFirst(XElement& parent, const XElement& child) {
    std::vector<XElement::Child> nodes = parent.childNodes();
    nodes.insert(nodes.begin(), child);
    parent.setChildNodes(nodes);
}

} // namespace

StyleMerger::StyleMerger(std::shared_ptr<StyleBook> dest) : dest_(std::move(dest)) {}

// Runs once. When the destination already holds duplicates, the keyed sections keep the first
// index because emplace does not overwrite, while numFmtByCode_ keeps the last numFmt with a given
// code.
void StyleMerger::buildTables() {
    if (tablesBuilt_) return;
    tablesBuilt_ = true;
    for (Section s : keyedSections) {
        auto& keys = keys_[static_cast<std::size_t>(s)];
        const std::vector<XElement>& list = dest_->elements(s);
        for (std::size_t i = 0; i < list.size(); ++i) keys.emplace(keyOf(list[i]), static_cast<std::int64_t>(i));
    }
    // A numFmt without a parseable id is skipped; one with an id but no code still reserves that
    // id.
    for (const XElement& f : dest_->elements(Section::numFmts)) {
        const std::optional<std::string> idText = f.attr("numFmtId");
        const std::optional<std::int64_t> id = idText ? StyleText::parseInteger(*idText) : std::nullopt;
        if (!id) continue;
        usedNumFmtIds_.insert(*id);
        const std::optional<std::string> code = f.attr("formatCode");
        if (!code) continue;
        numFmtByCode_[UnicodeText::textKey(*code)] = *id;
        // Ids a style sheet cannot carry do not move the next id.
        if (*id >= 0 && *id < maxNumFmtId) nextNumFmt_ = std::max(nextNumFmt_, *id + 1);
    }
    // Names are stored as text keys, so addCellStyleName treats names equal under that key as the
    // same name.
    for (const XElement& style : dest_->elements(Section::cellStyles))
        if (const std::optional<std::string> name = style.attr("name")) cellStyleNames_.insert(UnicodeText::textKey(*name));
}

// Returns false when the key is already recorded, whether it came from the destination or from an
// earlier call.
bool StyleMerger::addCellStyleName(std::string_view name) {
    buildTables();
    return cellStyleNames_.insert(UnicodeText::textKey(name)).second;
}

// A known key returns the existing index and appends nothing. When cellXfs is full, the element is
// neither appended nor remembered, so each later request for it goes through the fallback again
// and is counted again.
std::int64_t StyleMerger::intern(Section section, const XElement& element) {
    buildTables();
    auto& keys = keys_[static_cast<std::size_t>(section)];
    std::string key = keyOf(element);
    if (const auto it = keys.find(key); it != keys.end()) return it->second;
    if (section == Section::cellXfs && dest_->cellXfCount() >= maxCellXfs) return capFallbackIndex(element);
    const std::int64_t index = dest_->append(section, element);
    keys.emplace(std::move(key), index);
    return index;
}

// Picks a substitute by the numFmtId and fontId text, with absent attributes counting as 0: first
// the exact pair, then the number format alone, then the font alone, else index 0. The table is
// built once, from the formats present when the cap is first hit, and emplace keeps the lowest
// index per key. Example: if xf 5 is the first with numFmtId 14, a format with numFmtId 14 and
// fontId 3 finds no "n14|f3" and gets 5 through "n14".
std::int64_t StyleMerger::capFallbackIndex(const XElement& xf) {
    ++formatsOverCap_;
    const auto texts = [](const XElement& e) {
        return std::pair(UnicodeText::textKey(e.attr("numFmtId").value_or("0")),
                         UnicodeText::textKey(e.attr("fontId").value_or("0")));
    };
    if (!capFallback_) {
        capFallback_.emplace();
        const std::vector<XElement>& list = dest_->elements(Section::cellXfs);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto [n, f] = texts(list[i]);
            const auto index = static_cast<std::int64_t>(i);
            capFallback_->emplace("n" + n + "|f" + f, index);
            capFallback_->emplace("n" + n, index);
            capFallback_->emplace("f" + f, index);
        }
    }
    const auto [n, f] = texts(xf);
    for (const std::string& key : {"n" + n + "|f" + f, "n" + n, "f" + f})
        if (const auto it = capFallback_->find(key); it != capFallback_->end()) return it->second;
    return 0;
}

// Counts up from the highest id seen while the counter stays within range. Once it passes
// maxNumFmtId, the loop walks the sorted used set from firstCustomId and stops at the first gap.
// Example: with firstCustomId, the id after it and the id three past it in use, the result is the
// id two past firstCustomId.
std::int64_t StyleMerger::nextFreeNumFmtId() {
    if (nextNumFmt_ <= maxNumFmtId) return nextNumFmt_++;
    // Past the largest id: the lowest custom id no format uses yet.
    std::int64_t candidate = NumFmt::firstCustomId;
    for (auto it = usedNumFmtIds_.lower_bound(candidate); it != usedNumFmtIds_.end() && *it == candidate; ++it)
        ++candidate;
    return candidate;
}

// Codes match by text key, so an existing numFmt is reused whatever its id. A new code takes the
// next free id, is recorded as used and is appended.
std::int64_t StyleMerger::numFmtId(std::string_view formatCode) {
    buildTables();
    std::string key = UnicodeText::textKey(formatCode);
    if (const auto it = numFmtByCode_.find(key); it != numFmtByCode_.end()) return it->second;
    const std::int64_t id = nextFreeNumFmtId();
    usedNumFmtIds_.insert(id);
    dest_->append(Section::numFmts,
                  XElement("numFmt", {XAttr{"numFmtId", std::to_string(id)}, XAttr{"formatCode", std::string(formatCode)}}));
    numFmtByCode_.emplace(std::move(key), id);
    return id;
}

// The request key joins base, code, fill, bold and wrap with bars; base 3 with code "0.00" and
// bold gives "3|0.00||true|false". A repeated request returns the cached index without touching
// the book.
std::int64_t StyleMerger::derivedXf(std::int64_t base, std::optional<std::string_view> formatCode,
                                    std::optional<std::string_view> fillColor, bool bold, bool wrap) {
    std::string request = std::to_string(base);
    request += '|';
    if (formatCode) request += *formatCode;
    request += '|';
    if (fillColor) request += *fillColor;
    request += bold ? "|true" : "|false";
    request += wrap ? "|true" : "|false";
    if (const auto it = variantCache_.find(request); it != variantCache_.end()) return it->second;

    // A base outside the cell formats falls back to format 0. The deep copy leaves the destination
    // entry unchanged.
    XElement xf = dest_->xf(base).value_or(*dest_->xf(0)).deepCopy();
    if (formatCode) {
        // Built-in codes keep their fixed id and add no numFmt.
        const std::optional<std::int64_t> builtin = NumFmt::builtinId(*formatCode);
        const std::int64_t id = builtin ? *builtin : numFmtId(*formatCode);
        xf.setAttr("numFmtId", std::to_string(id));
        xf.setAttr("applyNumberFormat", "1");
    }
    // Builds a solid pattern in the given colour with background index 64, then interns it so
    // equal fills share one entry.
    if (fillColor) {
        XElement pattern("patternFill", {XAttr{"patternType", "solid"}});
        pattern.append(XElement("fgColor", {XAttr{"rgb", std::string(*fillColor)}}));
        pattern.append(XElement("bgColor", {XAttr{"indexed", "64"}}));
        XElement fill("fill");
        fill.append(pattern);
        xf.setAttr("fillId", std::to_string(intern(Section::fills, fill)));
        xf.setAttr("applyFill", "1");
    }
    if (bold) {
        // A missing or unparseable fontId reads as 0, and a missing font falls back to font 0. An
        // existing b child is kept rather than doubled.
        const std::int64_t fontId = StyleText::parseInteger(xf.attr("fontId").value_or("0")).value_or(0);
        XElement font = dest_->element(Section::fonts, fontId).value_or(*dest_->element(Section::fonts, 0)).deepCopy();
        if (!font.child("b")) insertFirst(font, XElement("b"));
        xf.setAttr("fontId", std::to_string(intern(Section::fonts, font)));
        xf.setAttr("applyFont", "1");
    }
    if (wrap) {
        // Any existing alignment is replaced by a single one that aligns to the top and wraps.
        xf.removeChildren("alignment");
        insertFirst(xf, XElement("alignment", {XAttr{"vertical", "top"}, XAttr{"wrapText", "1"}}));
        xf.setAttr("applyAlignment", "1");
    }
    // The index may be a substitute chosen past the cap; it is cached all the same.
    const std::int64_t index = intern(Section::cellXfs, xf);
    variantCache_.emplace(std::move(request), index);
    return index;
}

} // namespace Corvalen
