#include "tools/clean/EditMap.h"

#include "base/CorvalenError.h"

#include <algorithm>
#include <bit>

namespace Corvalen {

namespace {

constexpr std::uint64_t recordBits = 24;
constexpr std::uint64_t recordMask = (1ULL << recordBits) - 1;

// The cell part of a slot; a key outside the sheet grid is refused.
std::uint64_t packedCell(CellKey key) {
    const std::int64_t row = key >> 20, col = key & 0xFFFFF;
    if (row < 1 || row > 1'048'576 || col < 1 || col > 16'384)
        throw CorvalenError::tooLarge("A cell outside the sheet's grid cannot be changed.");
    return (static_cast<std::uint64_t>(row - 1) << 14 | static_cast<std::uint64_t>(col - 1)) << recordBits;
}

// Blocks of eight cells of a row land anywhere, the cells of one block next to each other (one
// cache line of slots): the steps visit cells row by row, so neighbours share lines, while a wide
// row cannot pile up into one long probing run.
std::uint64_t slotHash(CellKey key) {
    const std::uint64_t col = static_cast<std::uint64_t>(key) & 0xFFFFF;
    std::uint64_t block = (static_cast<std::uint64_t>(key) >> 20) << 12 | col >> 3;
    block ^= block >> 33;
    block *= 0xff51afd7ed558ccdULL;
    block ^= block >> 33;
    block *= 0xc4ceb9fe1a85ec53ULL;
    block ^= block >> 33;
    return block << 3 | (col & 7);
}

} // namespace

void EditMap::reserve(std::size_t edits) {
    records_.reserve(edits);
    const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(16, edits * 2));
    if (wanted <= slots_.size()) return;
    slots_.assign(wanted, 0);
    for (std::size_t i = 0; i < records_.size(); ++i)
        slots_[slotOf(records_[i].key)] = packedCell(records_[i].key) | (i + 1);
}

std::size_t EditMap::slotOf(CellKey key) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t cell = packedCell(key);
    std::size_t s = slotHash(key) & mask;
    while (slots_[s] != 0 && (slots_[s] & ~recordMask) != cell) s = (s + 1) & mask;
    return s;
}

std::optional<EditMap::Index> EditMap::find(CellKey key) const {
    if (records_.empty()) return std::nullopt;
    const std::uint64_t found = slots_[slotOf(key)];
    if (found == 0) return std::nullopt;
    return static_cast<Index>((found & recordMask) - 1);
}

std::vector<EditMap::Index> EditMap::inKeyOrder() const {
    std::vector<Index> order(records_.size());
    for (Index i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](Index a, Index b) { return records_[a].key < records_[b].key; });
    return order;
}

void EditMap::grow() {
    if (records_.size() + 1 >= recordMask) throw CorvalenError::tooLarge("Too many cells would change on one sheet.");
    if ((records_.size() + 1) * 2 > slots_.size()) reserve(records_.size() + 1);
}

std::uint16_t EditMap::numFmtId(const std::optional<std::string>& numFmt) {
    if (!numFmt) return 0;
    for (std::size_t i = 0; i < numFmts_.size(); ++i)
        if (numFmts_[i] == *numFmt) return static_cast<std::uint16_t>(i + 1);
    if (numFmts_.size() >= 0xFFFE) throw CorvalenError::tooLarge("Too many number formats on one sheet.");
    numFmts_.push_back(*numFmt);
    return static_cast<std::uint16_t>(numFmts_.size());
}

void EditMap::store(Record& record, const CellValue& value) {
    record.kind = value.kind();
    record.number = value.kind() == CellValue::Kind::number    ? value.numberValue()
                    : value.kind() == CellValue::Kind::boolean ? (value.boolValue() ? 1 : 0)
                                                               : 0;
    record.textStart = 0;
    record.textLength = 0;
    if (value.kind() == CellValue::Kind::string || value.kind() == CellValue::Kind::error) {
        const std::string& text = value.textValue();
        // A text equal to the last one stored (a fill repeats one value many times) shares its bytes.
        if (!texts_.empty() && lastTextLength_ == text.size() &&
            std::string_view(texts_).substr(lastTextStart_, lastTextLength_) == text) {
            record.textStart = lastTextStart_;
        } else {
            record.textStart = texts_.size();
            texts_.append(text);
            lastTextStart_ = record.textStart;
            lastTextLength_ = text.size();
        }
        record.textLength = static_cast<std::uint32_t>(text.size());
    }
}

void EditMap::set(CellKey key, const Edit& edit) {
    if (const auto i = find(key)) {
        Record& r = records_[*i];
        store(r, edit.value);
        r.numFmt = numFmtId(edit.numFmt);
        r.hasStyle = edit.styleFrom.has_value();
        r.styleFrom = static_cast<std::int32_t>(edit.styleFrom.value_or(0));
        return;
    }
    grow();
    const std::size_t slot = slotOf(key);
    Record r;
    r.key = key;
    store(r, edit.value);
    r.numFmt = numFmtId(edit.numFmt);
    r.hasStyle = edit.styleFrom.has_value();
    r.styleFrom = static_cast<std::int32_t>(edit.styleFrom.value_or(0));
    records_.push_back(r);
    slots_[slot] = packedCell(key) | records_.size();
}

void EditMap::setKeepingFormat(CellKey key, const CellValue& value, std::optional<std::int64_t> styleFrom) {
    std::optional<std::string> numFmt;
    if (const auto i = find(key))
        if (const auto code = numFmtAt(*i)) numFmt = std::string(*code);
    set(key, Edit{value, std::move(numFmt), styleFrom});
}

CellValue EditMap::valueAt(Index i) const {
    const Record& r = records_[i];
    switch (r.kind) {
    case CellValue::Kind::number: return CellValue::number(r.number);
    case CellValue::Kind::string: return CellValue::string(std::string(textAt(i)));
    case CellValue::Kind::boolean: return CellValue::boolean(r.number != 0);
    case CellValue::Kind::error: return CellValue::error(std::string(textAt(i)));
    case CellValue::Kind::empty: break;
    }
    return CellValue::empty();
}

Edit EditMap::editAt(Index i) const {
    Edit edit;
    edit.value = valueAt(i);
    if (const auto code = numFmtAt(i)) edit.numFmt = std::string(*code);
    edit.styleFrom = styleFromAt(i);
    return edit;
}

} // namespace Corvalen
