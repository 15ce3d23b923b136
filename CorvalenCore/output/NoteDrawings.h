#pragma once

#include "sheet/GridMap.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Legacy note drawings (VML), brought in line with a sheet whose rows and columns move and given
// their own blocks of shape numbers in the output. VML is often not well-formed XML, so it is
// handled as text: literal, case-sensitive searches for the shape and client-data tags.
namespace Corvalen::PartRewriters {

// One note drawing read once and written for any number of grids; writing leaves it as it is.
class VMLSource {
public:
    struct Piece {
        std::string_view pre;   // the text since the previous shape
        std::string_view shape; // start tag through end tag; empty for a shape without an end tag
        std::optional<std::int64_t> row; // 0-based client-data Row and Column
        std::optional<std::int64_t> col;
    };

    // None when the bytes are not UTF-8.
    static std::shared_ptr<const VMLSource> init(std::string_view bytes);

    VMLSource(const VMLSource&) = delete;
    VMLSource& operator=(const VMLSource&) = delete;

    // The drawing with the shapes of cell notes moved through `grid` (those whose cells are gone
    // left out). Unless `keepIds`, the drawing claims the blocks idmap ... idmap + blockCount() - 1
    // and its shape numbers are renumbered into them, each source block into its own block.
    std::string write(const GridMap& grid, std::int64_t idmap, bool keepIds) const;

    // How many blocks of 1,024 shape numbers the drawing uses (at least 1); a caller handing out
    // blocks reserves this many consecutive ones for each write.
    std::int64_t blockCount() const { return std::max<std::int64_t>(1, static_cast<std::int64_t>(blocks_.size())); }

    const std::string text;
    const std::string vp; // prefix of the shape elements
    const std::string xp; // prefix of the client-data elements
    const std::vector<Piece> pieces;
    const std::string_view tail; // the text after the last complete shape

private:
    VMLSource(std::string text, std::string vp, std::string xp);
    VMLSource(VMLSource&&) = delete;

    std::vector<std::int64_t> blocks_; // the source's shape-number blocks, ascending
};

// The decimal integer between the first <prefix:name> and the first </prefix:name> after it.
std::optional<std::int64_t> readVMLInt(std::string_view shape, std::string_view name, std::string_view prefix);

// The shape with the text between the first <prefix:name> and </prefix:name> replaced; the shape
// unchanged when either tag is missing.
std::string replaceVMLElementText(std::string_view shape, std::string_view name, std::string_view newText,
                                  std::string_view prefix);

// The shape with the columns and rows of its eight-number client-data anchor moved by the deltas
// (none below 0); the shape unchanged when the anchor is missing or unreadable.
std::string shiftVMLAnchor(std::string_view shape, std::int64_t rowDelta, std::int64_t colDelta,
                           std::string_view prefix);

} // namespace Corvalen::PartRewriters
