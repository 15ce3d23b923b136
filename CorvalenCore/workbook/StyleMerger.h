#pragma once

#include "workbook/StyleBook.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace Corvalen {

class StyleMap;

// The style sheet of a workbook being written with the tables that keep duplicates out of it:
// fonts, fills, borders, cell-style formats, cell formats and differential formats match by the
// canonical text of the whole element, custom number formats by their code (new ids from 164).
// cellXfs is capped at maxCellXfs; past it a similar existing format is used and counted.
class StyleMerger {
public:
    static constexpr std::int64_t maxCellXfs = 64'000;
    // Ids the style sheet can carry (an unsigned 32-bit attribute).
    static constexpr std::int64_t maxNumFmtId = 4'294'967'295;

    explicit StyleMerger(std::shared_ptr<StyleBook> dest);
    StyleMerger(const StyleMerger&) = delete;
    StyleMerger& operator=(const StyleMerger&) = delete;

    StyleBook& dest() const { return *dest_; }
    const std::shared_ptr<StyleBook>& destBook() const { return dest_; }

    // The destination index of the element in one of fonts, fills, borders, cellStyleXfs, cellXfs
    // or dxfs, appending it when its key is new. The merger keeps the element.
    std::int64_t intern(StyleBook::Section section, const XElement& element);
    // The destination numFmtId of a format code, appending a numFmt when the code is new.
    std::int64_t numFmtId(std::string_view formatCode);
    // A cell format equal to the one at `base` with the given overrides.
    std::int64_t derivedXf(std::int64_t base, std::optional<std::string_view> formatCode,
                           std::optional<std::string_view> fillColor, bool bold, bool wrap);
    std::int64_t formatsOverCap() const { return formatsOverCap_; }

    // Copies the source's custom table style of that name into the destination when it lacks one,
    // with its differential formats mapped through `map`.
    void mergeTableStyles(std::string_view name, StyleMap& map);

    // Records a cell style name; false when the destination already has one of that name.
    bool addCellStyleName(std::string_view name);

private:
    void buildTables();
    std::int64_t capFallbackIndex(const XElement& xf);
    std::int64_t nextFreeNumFmtId();

    std::shared_ptr<StyleBook> dest_;
    std::array<std::unordered_map<std::string, std::int64_t>, 8> keys_; // by Section
    std::unordered_map<std::string, std::int64_t> variantCache_;
    std::int64_t nextNumFmt_ = NumFmt::firstCustomId;
    std::int64_t formatsOverCap_ = 0;
    std::optional<std::unordered_map<std::string, std::int64_t>> capFallback_;
    bool tablesBuilt_ = false;
    std::unordered_set<std::string> cellStyleNames_; // canonical keys
    std::unordered_map<std::string, std::int64_t> numFmtByCode_; // canonical keys
    std::set<std::int64_t> usedNumFmtIds_;
};

} // namespace Corvalen
