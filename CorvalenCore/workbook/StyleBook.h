#pragma once

#include "package/XElement.h"
#include "package/FunctionRef.h"
#include "workbook/NumFmt.h"
#include "workbook/Theme.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

// One workbook's style sheet as an element tree, with handles on its eight sections, its theme,
// its indexed palette and lookup tables made on first use. Every section exists, and index 0 of
// fonts, fills, borders, cellStyleXfs and cellXfs is always valid. Shared by reference.
//
// Elements are found by index through per-section lists; code that adds elements to a section
// goes through append (or calls refreshCounts afterwards).
class StyleBook {
public:
    enum class Section : std::uint8_t { numFmts, fonts, fills, borders, cellStyleXfs, cellXfs, cellStyles, dxfs };
    static constexpr std::array<std::string_view, 8> sectionNames = {
        "numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs", "cellStyles", "dxfs"};
    // The order of a styleSheet's children when one has to be created.
    static constexpr std::array<std::string_view, 11> sectionOrder = {
        "numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs",
        "cellStyles", "dxfs", "tableStyles", "colors", "extLst"};

    // The book of a styles part, or the minimal default book without bytes. Throws the parse
    // errors under `label`, and corrupt (label, "styles part is not a style sheet").
    static std::shared_ptr<StyleBook> load(std::optional<std::string_view> bytes, const Theme& theme,
                                           const std::string& label);
    // Takes `root` over, adds missing sections and default entries and refreshes the counts.
    StyleBook(XElement root, Theme theme);
    StyleBook(const StyleBook&) = delete;
    StyleBook& operator=(const StyleBook&) = delete;

    // An independent book over a deep copy of the tree, with the same theme.
    std::shared_ptr<StyleBook> copy() const;

    const XElement& root() const { return root_; }
    const Theme& theme() const { return theme_; }
    const XElement& section(Section s) const { return sections_[static_cast<std::size_t>(s)]; }
    // numFmts, fonts, fills, borders, cellStyleXfs, cellXfs or cellStyles; dxfs for any other name.
    const XElement& section(std::string_view name) const;
    const std::optional<std::vector<std::string>>& customPalette() const { return customPalette_; }

    // The element children of a section, in index order.
    const std::vector<XElement>& elements(Section s) const;
    std::int64_t count(Section s) const { return static_cast<std::int64_t>(elements(s).size()); }
    std::optional<XElement> element(Section s, std::int64_t index) const;
    // Appends `element` as the last child of the section; returns its index.
    std::int64_t append(Section s, const XElement& element);

    std::optional<std::string> formatCode(std::int64_t numFmtId) const;
    std::vector<XElement> cellStylesForXf(std::int64_t xfId) const;
    std::int64_t cellXfCount() const { return count(Section::cellXfs); }
    std::int64_t dxfCount() const { return count(Section::dxfs); }
    std::optional<XElement> xf(std::int64_t index) const { return element(Section::cellXfs, index); }

    // Every section's count attribute and the place of numFmts brought up to date.
    void refreshCounts();
    // The styles part, with its XML declaration.
    std::string xml();

    // The date kind of each cell format, in cellXfs order. The cancel check is asked once
    // every 4,096 formats; a true answer returns the list as far as it got.
    std::vector<NumFmt::DateKind> dateKinds(FunctionRef<bool()> cancel = {}) const;
    NumFmt::DateKind dateKind(std::int64_t index) const;

    // Inserts `element` into the root's children by sectionOrder; returns it.
    XElement insertBySectionOrder(const XElement& element);

private:
    XElement ensureSection(std::string_view name);

    XElement root_;
    Theme theme_;
    std::vector<XElement> sections_; // in Section order
    std::optional<std::vector<std::string>> customPalette_;
    mutable std::array<std::optional<std::vector<XElement>>, 8> lists_;
    mutable std::map<std::int64_t, std::string> numFmtTable_;
    mutable std::int64_t numFmtTableCount_ = -1;
    mutable std::optional<std::map<std::int64_t, std::vector<XElement>>> csByXf_;
};

} // namespace Corvalen
