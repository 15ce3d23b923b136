#include "tools/clean/EditMap.h"

#include "base/CorvalenError.h"
#include "platform/HugePages.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace Corvalen {

namespace {

constexpr std::uint64_t recordBits = 24;
constexpr std::uint64_t recordMask = (1ULL << recordBits) - 1;
constexpr std::uint64_t textLimit = 0xFFFF'FFFFULL;

const char* const tooManyEdits = "Too many cells would change on one sheet.";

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

CellKey keyOf(const Cell& cell) { return (cell.row() << 20) | cell.col(); }

// The fewest slots that keep `keys` at most three quarters full: a fill down keys most rows of a
// column, and its table is rounded up to a power of two besides.
std::size_t slotsFor(std::size_t keys) { return std::max<std::size_t>(16, keys + keys / 3 + 1); }

} // namespace

void EditMap::usePositions(std::span<const Cell> cells) {
    if (!records_.empty()) throw std::logic_error("positions must be chosen before the first edit");
    cells_ = cells.data();
    // Large tables are asked for 2 MiB pages before they are first written, to fault them in fewer steps.
    byPosition_.reserve(cells.size());
    HugePages::advise(byPosition_.data(), byPosition_.capacity() * sizeof(Index));
    byPosition_.assign(cells.size(), 0);
    // Claimed, not touched, beyond what the plan uses: a sheet rarely edits more cells than it holds.
    records_.reserve(cells.size());
    HugePages::advise(records_.data(), records_.capacity() * sizeof(Record));
}

std::optional<std::size_t> EditMap::positionOf(const Cell& cell) const {
    if (byPosition_.empty()) return std::nullopt;
    // Compared as addresses: a cell from elsewhere is no position.
    const auto first = reinterpret_cast<std::uintptr_t>(cells_);
    const auto at = reinterpret_cast<std::uintptr_t>(&cell);
    if (at < first || at >= first + byPosition_.size() * sizeof(Cell)) return std::nullopt;
    return (at - first) / sizeof(Cell);
}

std::size_t EditMap::slotOf(CellKey key) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t cell = packedCell(key);
    std::size_t s = slotHash(key) & mask;
    while (slots_[s] != 0 && (slots_[s] & ~recordMask) != cell) s = (s + 1) & mask;
    return s;
}

void EditMap::rehash(std::size_t slots) {
    const std::vector<std::uint64_t> old = std::exchange(slots_, std::vector<std::uint64_t>(slots, 0));
    for (const std::uint64_t slot : old)
        if (slot != 0) slots_[slotOf(records_[(slot & recordMask) - 1].key())] = slot;
}

std::optional<EditMap::Index> EditMap::find(const Cell& cell) const {
    if (const auto position = positionOf(cell)) {
        const Index r = byPosition_[*position];
        if (r == 0) return std::nullopt;
        return r - 1;
    }
    return find(keyOf(cell));
}

std::optional<EditMap::Index> EditMap::find(CellKey key) const {
    if (ordered_) {
        const auto found = std::lower_bound(order_.begin(), order_.end(), key,
                                            [&](Index i, CellKey k) { return records_[i].key() < k; });
        if (found == order_.end() || records_[*found].key() != key) return std::nullopt;
        return *found;
    }
    if (keyed_ == 0 || !keyedColumn(key)) return std::nullopt;
    const std::uint64_t found = slots_[slotOf(key)];
    if (found == 0) return std::nullopt;
    return static_cast<Index>((found & recordMask) - 1);
}

void EditMap::reopen() {
    if (!ordered_) return;
    ordered_ = false;
    order_ = {};
    // Every cell is found by key from now on.
    keyed_ = records_.size();
    slots_.assign(std::bit_ceil(std::max<std::size_t>(16, keyed_ * 2 + 2)), 0);
    for (Index i = 0; i < records_.size(); ++i) {
        slots_[slotOf(keyAt(i))] = packedCell(keyAt(i)) | (i + 1);
        markKeyedColumn(keyAt(i));
    }
}

EditMap::Index EditMap::append(CellKey key, const Edit& edit) {
    if (records_.size() + 1 >= recordMask) throw CorvalenError::tooLarge(tooManyEdits);
    Record r;
    r.head = packedCell(key) >> recordBits;
    records_.push_back(r);
    const auto i = static_cast<Index>(records_.size() - 1);
    assign(i, edit);
    return i;
}

void EditMap::set(const Cell& cell, const Edit& edit) {
    const auto position = positionOf(cell);
    if (!position) {
        set(keyOf(cell), edit);
        return;
    }
    Index& r = byPosition_[*position];
    if (r != 0) assign(r - 1, edit);
    else r = append(keyOf(cell), edit) + 1;
}

void EditMap::set(CellKey key, const Edit& edit) {
    reopen();
    // Room first, so that the one slot found is the key's, whether it holds it or not.
    if (slotsFor(keyed_ + 1) > slots_.size()) rehash(std::bit_ceil(slotsFor(keyed_ + 1)));
    const std::size_t slot = slotOf(key);
    if (slots_[slot] != 0) {
        assign(static_cast<Index>((slots_[slot] & recordMask) - 1), edit);
        return;
    }
    const Index i = append(key, edit);
    slots_[slot] = packedCell(key) | (i + 1);
    markKeyedColumn(key);
    ++keyed_;
}

void EditMap::setKeepingFormat(const Cell* cell, CellKey key, const CellValue& value,
                               std::optional<std::int64_t> styleFrom) {
    const std::optional<Index> i = cell ? find(*cell) : find(key);
    std::optional<std::string> numFmt;
    if (i)
        if (const auto code = numFmtAt(*i)) numFmt = std::string(*code);
    const Edit edit{value, std::move(numFmt), styleFrom};
    if (cell) set(*cell, edit);
    else set(key, edit);
}

void EditMap::reserveKeyed(std::size_t count) {
    if (ordered_) return;
    const std::size_t slots = std::bit_ceil(slotsFor(keyed_ + count + 1));
    if (slots > slots_.size()) rehash(slots);
}

void EditMap::finish() {
    if (ordered_) return;
    // The positioned cells come in grid order, which is key order for a sheet written in order;
    // the others, found through the slots, are few. The order is built in the positions' own
    // array, which it never outgrows, so that both are not held at once.
    std::vector<Index> order = std::move(byPosition_);
    std::size_t n = 0;
    for (const Index r : order)
        if (r != 0) order[n++] = r - 1;
    order.resize(n);
    const std::size_t byKeyStart = order.size();
    order.reserve(records_.size());
    for (const std::uint64_t slot : slots_)
        if (slot != 0) order.push_back(static_cast<Index>((slot & recordMask) - 1));
    auto byKey = [&](Index a, Index b) { return records_[a].cell() < records_[b].cell(); };
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(byKeyStart), order.end(), byKey);
    std::inplace_merge(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(byKeyStart), order.end(), byKey);
    if (!std::is_sorted(order.begin(), order.end(), byKey)) std::sort(order.begin(), order.end(), byKey);
    // Plans wait for the rewrite side by side: a sheet that edits few of its cells gives the
    // positions' room back.
    if (order.capacity() > 2 * order.size() + 1024) order.shrink_to_fit();
    order_ = std::move(order);
    ordered_ = true;
    cells_ = nullptr;
    slots_ = {};
    keyed_ = 0;
    keyedColumns_ = {};
}

const std::vector<EditMap::Index>& EditMap::keyOrder() {
    finish();
    return order_;
}

std::uint16_t EditMap::numFmtId(const std::optional<std::string>& numFmt) {
    if (!numFmt) return 0;
    for (std::size_t i = 0; i < numFmts_.size(); ++i)
        if (numFmts_[i] == *numFmt) return static_cast<std::uint16_t>(i + 1);
    if (numFmts_.size() + 1 >= (1U << numFmtBits)) throw CorvalenError::tooLarge("Too many number formats on one sheet.");
    numFmts_.push_back(*numFmt);
    return static_cast<std::uint16_t>(numFmts_.size());
}

void EditMap::assign(Index i, const Edit& edit) {
    Record& record = records_[i];
    store(record, edit.value);
    record.setField(numFmtShift, numFmtBits, numFmtId(edit.numFmt));
    record.setField(styleFlagShift, 1, edit.styleFrom.has_value() ? 1 : 0);
    const std::int64_t style = edit.styleFrom.value_or(0);
    if (style >= 0 && static_cast<std::uint64_t>(style) < bigStyle) {
        record.setField(styleShift, styleBits, static_cast<std::uint64_t>(style));
        if (!bigStyles_.empty()) bigStyles_.erase(i);
    } else {
        record.setField(styleShift, styleBits, bigStyle);
        bigStyles_[i] = style;
    }
}

std::optional<std::int64_t> EditMap::styleFromAt(Index i) const {
    const Record& r = records_[i];
    if (r.field(styleFlagShift, 1) == 0) return std::nullopt;
    const std::uint64_t style = r.field(styleShift, styleBits);
    if (style == bigStyle) return bigStyles_.at(i);
    return static_cast<std::int64_t>(style);
}

void EditMap::store(Record& record, const CellValue& value) {
    record.setField(kindShift, kindBits, static_cast<std::uint64_t>(value.kind()));
    record.payload = 0;
    if (value.kind() == CellValue::Kind::number || value.kind() == CellValue::Kind::boolean) {
        const double number = value.kind() == CellValue::Kind::number ? value.numberValue()
                                                                      : (value.boolValue() ? 1 : 0);
        std::memcpy(&record.payload, &number, sizeof number);
    } else if (value.kind() == CellValue::Kind::string || value.kind() == CellValue::Kind::error) {
        const std::string& text = value.textValue();
        std::uint64_t start = 0;
        // A text equal to the last one stored (a fill repeats one value many times) shares its bytes.
        if (!texts_.empty() && lastTextLength_ == text.size() &&
            std::string_view(texts_).substr(lastTextStart_, lastTextLength_) == text) {
            start = lastTextStart_;
        } else {
            if (texts_.size() + text.size() > textLimit) throw CorvalenError::tooLarge(tooManyEdits);
            start = texts_.size();
            texts_.append(text);
            lastTextStart_ = start;
            lastTextLength_ = text.size();
        }
        record.payload = start | static_cast<std::uint64_t>(text.size()) << 32;
    }
}

double EditMap::numberAt(Index i) const {
    const Record& r = records_[i];
    if (r.kind() != CellValue::Kind::number && r.kind() != CellValue::Kind::boolean) return 0;
    double number = 0;
    std::memcpy(&number, &r.payload, sizeof number);
    return number;
}

std::string_view EditMap::textAt(Index i) const {
    const Record& r = records_[i];
    if (r.kind() != CellValue::Kind::string && r.kind() != CellValue::Kind::error) return {};
    return std::string_view(texts_).substr(r.payload & textLimit, r.payload >> 32);
}

CellValue EditMap::valueAt(Index i) const {
    switch (kindAt(i)) {
    case CellValue::Kind::number: return CellValue::number(numberAt(i));
    case CellValue::Kind::string: return CellValue::string(std::string(textAt(i)));
    case CellValue::Kind::boolean: return CellValue::boolean(numberAt(i) != 0);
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
