/*
 * Works out the date kind of cell formats from their numFmtId. Ids below NumFmt::firstCustomId use
 * the built-in table, and higher ids use the book's format code, looked up through formatCode; a
 * custom id without a code gives none.
 */
#include "workbook/StyleBook.h"

#include "workbook/StyleText.h"

#include <unordered_map>

namespace Corvalen {

namespace {

NumFmt::DateKind kindOfId(const StyleBook& book, std::int64_t id) {
    if (id < NumFmt::firstCustomId) return NumFmt::builtinDateKind(id);
    const std::optional<std::string> code = book.formatCode(id);
    return code ? NumFmt::dateKind(*code) : NumFmt::DateKind::none;
}

} // namespace

NumFmt::DateKind StyleBook::dateKind(std::int64_t index) const {
    const std::optional<XElement> format = xf(index);
    if (!format) return NumFmt::DateKind::none;
    // A missing numFmtId reads as 0, but text that does not parse gives none. dateKinds reads both
    // cases as id 0.
    const std::optional<std::int64_t> id = StyleText::parseInteger(format->attr("numFmtId").value_or("0"));
    if (!id) return NumFmt::DateKind::none;
    return kindOfId(*this, *id);
}

std::vector<NumFmt::DateKind> StyleBook::dateKinds(FunctionRef<bool()> cancel) const {
    const std::vector<XElement>& formats = elements(Section::cellXfs);
    std::vector<NumFmt::DateKind> kinds(formats.size(), NumFmt::DateKind::none);
    std::unordered_map<std::int64_t, NumFmt::DateKind> byId;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        // The cancel check runs at i = 4095, 8191 and so on. The list returned is full length,
        // with none for formats not reached.
        if (cancel && (i + 1) % 4096 == 0 && cancel()) return kinds;
        const std::optional<std::string> text = formats[i].attr("numFmtId");
        const std::int64_t id = StyleText::parseInteger(text.value_or("0")).value_or(0);
        auto it = byId.find(id);
        // Kinds are memoised per id, so many xfs sharing a few formats need only one lookup per
        // format.
        if (it == byId.end()) it = byId.emplace(id, kindOfId(*this, id)).first;
        kinds[i] = it->second;
    }
    return kinds;
}

} // namespace Corvalen
