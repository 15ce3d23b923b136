#pragma once

#include "package/XAttr.h"
#include "package/CellExt.h"
#include "package/CellFormula.h"
#include "package/CellText.h"
#include "package/CellValue.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

class XMLWriter;

// One worksheet cell as the file holds it, nearly verbatim, so that a cell no tool
// touches is written back unchanged. Sheets hold millions: the common cell is three
// 32-bit numbers, a type byte and a short value text; everything rare lives in a
// shared CellExt that is copied only when a copy of the cell changes it.
struct Cell {
    // Type codes of the t attribute.
    enum : std::uint8_t {
        typeNone = 0, typeNumber = 1, typeShared = 2, typeFormulaString = 3,
        typeBool = 4, typeError = 5, typeInlineString = 6, typeDate = 7, typeOther = 255,
    };
    // The t texts indexed by type code; code 0 reads as the empty text.
    static constexpr std::array<std::string_view, 8> typeNames = {"", "n", "s", "str", "b", "e", "inlineStr", "d"};

    std::int32_t rowS = 0;   // 1-based; 0 when the c element had no usable r (fast path)
    std::int32_t colS = 0;
    std::int32_t styleS = 0; // the s attribute
    std::uint8_t tcode = 0;
    CellText v;              // the value text, or the plain text of a simple inline string
    CellExtRef ext;          // absent for most cells

    Cell() = default;
    Cell(std::int32_t row, std::int32_t col) : rowS(row), colS(col) {}

    std::int64_t row() const { return rowS; }
    std::int64_t col() const { return colS; }
    std::int64_t style() const { return styleS; }

    // The t attribute text: the table text for codes 0 to 7, the stored text for 255.
    std::string_view typeAttribute() const;
    // Known texts set their code (the empty text code 0); any other sets 255 and keeps the text.
    void setTypeAttribute(std::string_view text);

    // The formula, or null without one.
    const CellFormula* formula() const { return ext ? (ext->formula ? &*ext->formula : nullptr) : nullptr; }
    void setFormula(std::optional<CellFormula> formula);

    const std::vector<XAttr>& extra() const;
    void setExtra(std::vector<XAttr> attrs);

    std::optional<std::string_view> newString() const;
    void setNewString(std::optional<std::string> text);

    // The stored inline-string XML; for a code-6 cell without one but with a v, the
    // is element that writes v; else absent.
    std::optional<std::string> inlineRaw() const;
    // Present: stored, v untouched. Absent: clears the stored XML, and v of a code-6
    // cell whose inline text lived in v.
    void setInlineRaw(std::optional<std::string> xml);

    // The ext to change: created when missing, copied first when another cell shares it.
    CellExt& ensureExt();

    // Appends this cell's c element at the given position (rowS and colS are not used); a row or
    // column below 1 writes no r attribute.
    // Nothing is flushed, and a newString is not written: it must be resolved first.
    void writeXML(XMLWriter& writer, std::int64_t row, std::int64_t col) const;
    // The same for a writer that puts out a row's cells together: rowDigits is row as decimal text,
    // made once for the row.
    void writeXML(XMLWriter& writer, std::int64_t row, std::string_view rowDigits, std::int64_t col) const;

    // The typed value. `sst` is the source's shared-string list: indexable by
    // position, with size(), each item having `plain`.
    template <class SharedStringList>
    CellValue value(const SharedStringList& sst) const;

    // The shared-string item index v names, when it is a decimal integer from 0 to
    // below count; else absent.
    [[gnu::always_inline]] std::optional<std::size_t> sharedStringIndex(std::size_t count) const {
        // The usual index, one to eight bare digits held inline, read here as one word: the steps
        // ask for it at every visit of a cell.
        std::uint64_t word = 0;
        const std::size_t length = v.view().size();
        if (std::endian::native == std::endian::little && length > 0 && v.firstEightInline(word)) {
            constexpr std::uint64_t zeros = 0x3030303030303030ULL;
            // The digits to the high bytes, '0' before them (little-endian: the first byte is lowest).
            if (length < 8) word = (word << (8 * (8 - length))) | (zeros >> (8 * length));
            const std::uint64_t nibbles = word - zeros;
            const bool digits = (word & 0xF0F0F0F0F0F0F0F0ULL) == zeros &&
                                ((word + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) == zeros;
            if (digits) {
                // Pairs, then fours, then all eight: each lane takes the one before it times 10^k.
                std::uint64_t x = (nibbles * 10 + (nibbles >> 8)) & 0x00FF00FF00FF00FFULL;
                x = (x * ((100ULL << 16) + 1)) >> 16 & 0x0000FFFF0000FFFFULL;
                x = (x * ((10000ULL << 32) + 1)) >> 32;
                const auto index = static_cast<std::size_t>(x);
                return index < count ? std::optional<std::size_t>(index) : std::nullopt;
            }
        }
        return anySharedStringIndex(count);
    }

    // The plain text of stored inline-string XML: the t texts of the root and of its
    // runs, entities and then _xHHHH_ escapes decoded; empty when it does not parse.
    static std::string inlineStringPlainText(std::string_view xml);

    // Number to text everywhere but CSV export: integers up to 15 digits plainly,
    // else the shortest text that reads back exactly (%.15g or %.17g for exponents).
    static std::string numberText(double x);
    // Number to text for CSV export: at most 15 significant digits.
    static std::string exportNumberText(double x);
    // The same texts in a caller's buffer, for loops that write a number per cell.
    static constexpr std::size_t numberTextBytes = 64;
    using NumberTextBuffer = char[numberTextBytes];
    static std::string_view writeNumberText(double x, NumberTextBuffer& buffer);
    static std::string_view writeExportNumberText(double x, NumberTextBuffer& buffer);

private:
    // sharedStringIndex for any text: signs, more digits, or none.
    std::optional<std::size_t> anySharedStringIndex(std::size_t count) const;
    // The value of every case but a shared-string index.
    CellValue valueOfOwnText() const;
    // Drops an ext that holds nothing.
    void dropEmptyExt();
    // writeXML for a cell without ext whose value needs no escaping, at a row and column from 1 on;
    // false for any other.
    bool writePlainXML(XMLWriter& writer, std::string_view rowDigits, std::int64_t col) const;
    // writeXML for every cell writePlainXML refuses.
    void writeTaggedXML(XMLWriter& writer, std::int64_t row, std::int64_t col) const;
};

static_assert(sizeof(Cell) <= 40, "a Cell must stay compact: sheets hold millions of them");

template <class SharedStringList>
CellValue Cell::value(const SharedStringList& sst) const {
    if (tcode == typeShared && !(ext && ext->newString)) {
        const auto index = sharedStringIndex(static_cast<std::size_t>(sst.size()));
        if (!index) return CellValue::empty();
        return CellValue::string(std::string(sst[*index].plain));
    }
    return valueOfOwnText();
}

} // namespace Corvalen
