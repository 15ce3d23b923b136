/*
 * Handles a cell's rarely used data copy-on-write. Setters obtain a private CellExt through
 * ensureExt before writing, and clearing setters drop the ext once it is empty, so most cells keep
 * none. The file also maps between the t attribute text and its type code, and parses
 * shared-string indices that the inline fast path in the header does not cover.
 */
#include "package/Cell.h"

#include <cstdint>
#include <utility>

namespace Corvalen {

namespace {

const std::vector<XAttr>& noAttributes() {
    // extra() returns a reference, so cells without an ext need a shared empty list that lives for
    // the whole program.
    static const std::vector<XAttr> empty;
    return empty;
}

} // namespace

CellExt& Cell::ensureExt() {
    if (!ext) ext = CellExtRef::make(CellExt{});
    else if (!ext.unique()) ext = CellExtRef::make(*ext);
    return *ext.mutableGet();
}

void Cell::dropEmptyExt() {
    if (ext && ext->isEmpty()) ext = nullptr;
}

std::string_view Cell::typeAttribute() const {
    if (tcode < typeNames.size()) return typeNames[tcode];
    if (tcode == typeOther && ext && ext->otherType) return *ext->otherType;
    return {};
}

void Cell::setTypeAttribute(std::string_view text) {
    // The empty text matches code 0, so setting "" gives typeNone, not typeOther.
    for (std::size_t code = 0; code < typeNames.size(); ++code) {
        if (typeNames[code] == text) {
            tcode = static_cast<std::uint8_t>(code);
            // A stale unknown type would keep the ext alive for nothing.
            if (ext && ext->otherType) {
                ensureExt().otherType.reset();
                dropEmptyExt();
            }
            return;
        }
    }
    tcode = typeOther;
    ensureExt().otherType = std::string(text);
}

void Cell::setFormula(std::optional<CellFormula> formula) {
    if (formula) {
        ensureExt().formula = std::move(formula);
        return;
    }
    if (!ext) return;
    // ensureExt is called only when there is a formula to clear, since it would otherwise copy a
    // shared ext for no change.
    if (ext->formula) ensureExt().formula.reset();
    dropEmptyExt();
}

const std::vector<XAttr>& Cell::extra() const { return ext ? ext->extra : noAttributes(); }

void Cell::setExtra(std::vector<XAttr> attrs) {
    if (attrs.empty()) {
        if (!ext) return;
        if (!ext->extra.empty()) ensureExt().extra.clear();
        dropEmptyExt();
        return;
    }
    ensureExt().extra = std::move(attrs);
}

std::optional<std::string_view> Cell::newString() const {
    if (ext && ext->newString) return std::string_view(*ext->newString);
    return std::nullopt;
}

void Cell::setNewString(std::optional<std::string> text) {
    if (text) {
        ensureExt().newString = std::move(text);
        return;
    }
    if (!ext) return;
    if (ext->newString) ensureExt().newString.reset();
    dropEmptyExt();
}

void Cell::setInlineRaw(std::optional<std::string> xml) {
    if (xml) {
        ensureExt().inlineRaw = std::move(xml);
        return;
    }
    const bool stored = ext && ext->inlineRaw;
    // v is cleared only when the inline text lived in v, meaning the cell has no stored XML and is
    // an inline-string cell.
    if (!stored && tcode == typeInlineString) v.reset();
    if (!ext) return;
    if (stored) ensureExt().inlineRaw.reset();
    dropEmptyExt();
}

// Accepts an optional sign and leading zeros. With count 100, "+042" gives 42 and "-0" gives 0,
// while "-5", "" and "4a" give none.
std::optional<std::size_t> Cell::anySharedStringIndex(std::size_t count) const {
    if (!v) return std::nullopt;
    std::string_view text = v.view();
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::size_t index = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        const std::size_t digit = static_cast<std::size_t>(ch - '0');
        // More digits only make it larger: stop once it cannot be an index (no overflow).
        if (index >= count || index > (SIZE_MAX - 9) / 10) return std::nullopt;
        index = index * 10 + digit;
    }
    if (negative && index != 0) return std::nullopt;
    // This check covers the value after the last digit, which the loop never re-examines.
    if (index >= count) return std::nullopt;
    return index;
}

} // namespace Corvalen
