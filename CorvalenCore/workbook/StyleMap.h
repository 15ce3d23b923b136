#pragma once

#include "workbook/StyleBook.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace Corvalen {

class StyleMerger;

// The 64 default indexed colours (RRGGBB), for a source without a palette of its own.
inline constexpr std::array<std::string_view, 64> defaultIndexedPalette = {
    "000000", "FFFFFF", "FF0000", "00FF00", "0000FF", "FFFF00", "FF00FF", "00FFFF", //
    "000000", "FFFFFF", "FF0000", "00FF00", "0000FF", "FFFF00", "FF00FF", "00FFFF", //
    "800000", "008000", "000080", "808000", "800080", "008080", "C0C0C0", "808080", //
    "9999FF", "993366", "FFFFCC", "CCFFFF", "660066", "FF8080", "0066CC", "CCCCFF", //
    "000080", "FF00FF", "FFFF00", "00FFFF", "800080", "800000", "008080", "0000FF", //
    "00CCFF", "CCFFFF", "CCFFCC", "FFFF99", "99CCFF", "FF99CC", "CC99FF", "FFCC99", //
    "3366FF", "33CCCC", "99CC00", "FFCC00", "FF9900", "FF6600", "666699", "969696", //
    "003366", "339966", "003300", "333300", "993300", "993366", "333399", "333333"};

// Translates the style indices of one source workbook into a destination merger, importing each
// source entry (and everything it refers to) on first request. Theme colours, palette colours and
// theme fonts become fixed values when the source's theme or palette differs from the
// destination's. An identity map (no merger) answers every index with itself.
// The merger must outlive the map.
class StyleMap {
public:
    explicit StyleMap(std::shared_ptr<StyleBook> source);
    StyleMap(std::shared_ptr<StyleBook> source, StyleMerger& merger);
    StyleMap(const StyleMap&) = delete;
    StyleMap& operator=(const StyleMap&) = delete;

    std::int64_t xf(std::int64_t index);
    std::int64_t dxf(std::int64_t index);
    bool isIdentity() const { return merger_ == nullptr; }
    void mergeTableStyles(std::string_view name);

    const StyleBook& source() const { return *source_; }
    bool resolveTheme() const { return resolveTheme_; }
    bool resolvePalette() const { return resolvePalette_; }
    bool resolveFonts() const { return resolveFonts_; }

private:
    std::int64_t importXf(std::int64_t index);
    std::int64_t importDxf(std::int64_t index);
    void importNumFmt(XElement& xf);
    void importParts(XElement& xf);
    void resolve(XElement& element) const;

    StyleMerger* merger_ = nullptr;
    std::shared_ptr<StyleBook> source_;
    std::unordered_map<std::int64_t, std::int64_t> xfCache_;
    std::unordered_map<std::int64_t, std::int64_t> dxfCache_;
    bool resolveTheme_ = false;
    bool resolvePalette_ = false;
    bool resolveFonts_ = false;
};

} // namespace Corvalen
