/*
 * Keeps the Clean edits of one sheet compactly. Each edit becomes a 32-bit value word and a
 * one-byte meta id carrying kind, number form, number format and style; texts, wide doubles and
 * overflowing metas or styles go to side stores. Edits to cells that have a position in the span
 * given to usePositions are kept as runs of bitmaps over those positions, or as dense per-position
 * arrays once there are maxRuns runs. Edits to other cells are keyed by CellKey in a
 * linear-probing hash table. finish() sorts the keyed edits and encodes the positioned ones as a
 * varint delta stream with a mark every 64 entries. Setting a key afterwards reopens the map.
 */
#include "tools/clean/EditMap.h"

#include "base/CorvalenError.h"
#include "platform/HugePages.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>

namespace Corvalen {

namespace {

// 16,777,215 edits in all, positioned and keyed together; growLimit refuses the edit that would
// reach it.
constexpr std::uint64_t editLimit = (1ULL << 24) - 1;
// Offsets into the text bytes, the delta stream and the wide numbers are held in 32-bit words, so
// none of them may pass this size.
constexpr std::uint64_t textLimit = 0xFFFF'FFFFULL;
// A finished map binary-searches the marks and then decodes at most 64 steps from the mark found.
constexpr std::size_t markEvery = 64;

const char* const tooManyEdits = "Too many cells would change on one sheet.";

// A key outside the sheet grid is refused.
void checkKey(CellKey key) {
    // Only rows 1 to 1,048,576 and columns 1 to 16,384 pass. For example, (5 << 20) | 3 is row 5,
    // column 3, while a column of 0 is refused.
    const std::int64_t row = key >> 20, col = key & 0xFFFFF;
    if (row < 1 || row > 1'048'576 || col < 1 || col > 16'384)
        throw CorvalenError::tooLarge("A cell outside the sheet's grid cannot be changed.");
}

// Blocks of eight cells of a row land anywhere, the cells of one block next to each other (one
// cache line of slots): the steps visit cells row by row, so neighbours share lines, while a wide
// row cannot pile up into one long probing run.
std::uint64_t slotHash(CellKey key) {
    const std::uint64_t col = static_cast<std::uint64_t>(key) & 0xFFFFF;
    // Columns 8 to 15 of row 2 all give block (2 << 12) | 1 = 8193. col >> 3 is at most 2048, so
    // 12 bits keep rows apart.
    std::uint64_t block = (static_cast<std::uint64_t>(key) >> 20) << 12 | col >> 3;
    // Mixes the block number so that neighbouring blocks spread over the whole table.
    block ^= block >> 33;
    block *= 0xff51afd7ed558ccdULL;
    block ^= block >> 33;
    block *= 0xc4ceb9fe1a85ec53ULL;
    block ^= block >> 33;
    // The low three bits are the column within its block. Because tables are powers of two of at
    // least 16 slots, a block's cells start in adjacent slots after masking.
    return block << 3 | (col & 7);
}

// The same layout as cellKey: row above bit 20, column below it.
CellKey keyOf(const Cell& cell) { return (cell.row() << 20) | cell.col(); }

// The fewest slots that keep `keys` at most three quarters full: a fill down keys most rows of a
// column, and its table is rounded up to a power of two besides.
std::size_t slotsFor(std::size_t keys) { return std::max<std::size_t>(16, keys + keys / 3 + 1); }

template <class Bytes>
void putVarint(Bytes& out, std::uint64_t x) {
    while (x >= 0x80) {
        out.push_back(static_cast<typename Bytes::value_type>(x | 0x80));
        x >>= 7;
    }
    out.push_back(static_cast<typename Bytes::value_type>(x));
}

template <class Byte>
std::uint64_t getVarint(const Byte* bytes, std::size_t& offset) {
    // Advances `offset` past the bytes it reads, so consecutive calls read consecutive values.
    std::uint64_t x = 0;
    for (unsigned shift = 0;; shift += 7) {
        const auto b = static_cast<std::uint8_t>(bytes[offset++]);
        x |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (b < 0x80) return x;
    }
}

// Maps signed steps to unsigned ones so that small steps in either direction stay short: 0 to 0,
// -1 to 1, 1 to 2, -2 to 3.
std::uint64_t zigzag(std::int64_t x) { return static_cast<std::uint64_t>(x) << 1 ^ static_cast<std::uint64_t>(x >> 63); }
std::int64_t unzigzag(std::uint64_t x) { return static_cast<std::int64_t>(x >> 1) ^ -static_cast<std::int64_t>(x & 1); }

// One positioned edit of the key stream: a new row (its step, then the column and the position's
// step), or a column step in the same row, the position stepping alike or by its own step after.
void decodeStep(const std::uint8_t* bytes, std::size_t& offset, std::int64_t& row, std::int64_t& col,
                std::uint32_t& position) {
    // An odd step starts a new row: the row grows by step >> 1 and the column is read whole. An
    // even step moves along the row by step >> 2. With bit 1 set, the position moves by the same
    // amount and nothing more is read.
    const std::uint64_t step = getVarint(bytes, offset);
    if (step & 1) {
        row += static_cast<std::int64_t>(step >> 1);
        col = static_cast<std::int64_t>(getVarint(bytes, offset));
    } else {
        col += static_cast<std::int64_t>(step >> 2);
        if (step & 2) {
            position += static_cast<std::uint32_t>(step >> 2);
            return;
        }
    }
    // Otherwise a zigzagged position step follows, applied signed; positions can fall when the
    // grid is not in key order.
    position = static_cast<std::uint32_t>(static_cast<std::int64_t>(position) + unzigzag(getVarint(bytes, offset)));
}

// The scales of the whole, hundredths and ten-thousandths forms, as numberOf reads them.
constexpr double formScale[3] = {1, 100, 10000};

// Compares bits rather than values, so -0.0 is not stored as the whole number 0 and read back as
// +0.0.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

// Must come first on an empty, unfinished map. Positions are indexes into `cells`, whose storage
// the map points into until finish() clears that pointer.
void EditMap::usePositions(std::span<const Cell> cells) {
    if (!empty() || finished_) throw std::logic_error("positions must be chosen before the first edit");
    cells_ = cells.data();
    positions_ = cells.size();
    // Claimed, not touched, beyond what the plan uses: a sheet rarely edits more cells than it holds.
    runValues_.reserve(cells.size());
    runMetas_.reserve(cells.size());
}

// A new run starts when there is no run yet or when the position does not rise past the current
// run's last one. After maxRuns runs the map switches to dense arrays for good.
void EditMap::addPositioned(std::size_t position, const Edit& edit) {
    if (!dense_ && (runs_.empty() || runs_.back().last >= position)) {
        if (runs_.size() == maxRuns) {
            makeDense();
        } else {
            // One bit per position: 130 positions need three 64-bit words.
            const std::size_t words = (positions_ + 63) / 64;
            Run run;
            run.start = runValues_.size();
            run.bits.assign(words, 0);
            run.before.assign(words, 0);
            runs_.push_back(std::move(run));
            // A single bitmap over all runs, marking every position edited in any of them.
            if (edited_.empty()) edited_.assign(words, 0);
        }
    }
    if (!dense_) {
        Run& run = runs_.back();
        const std::size_t word = position / 64;
        // The words up to this one are final: every later edit of the run comes after them.
        const auto count = static_cast<std::uint32_t>(runValues_.size() - run.start);
        // before[w] holds how many of the run's values precede word w, filled for skipped words
        // too. If a run holds 5 values and the next edit falls in word 3 with counted at 1, words
        // 1 to 3 get 5.
        for (; run.counted <= word; ++run.counted) run.before[run.counted] = count;
        run.bits[word] |= 1ULL << (position % 64);
        edited_[word] |= 1ULL << (position % 64);
        run.last = position;
        runValues_.push_back(0);
        runMetas_.push_back(0);
        // The new edit is the run's last: no need to search the runs for its slot.
        std::uint32_t value = 0;
        const std::uint8_t id = encode(static_cast<Index>(position), edit, value);
        runValues_.back() = value;
        runMetas_.back() = id;
        return;
    }
    // Reached in dense mode, where the position's entry is written in place.
    assign(static_cast<Index>(position), edit);
}

// Gives every position its own value and meta entry, copies each edited position's current slot
// into them, and frees the runs and bitmaps.
void EditMap::makeDense() {
    // Large tables are asked for 2 MiB pages before they are first written, to fault them in fewer steps.
    positionValues_.reserve(positions_);
    HugePages::advise(positionValues_.data(), positionValues_.capacity() * sizeof(std::uint32_t));
    positionValues_.assign(positions_, 0);
    positionMetas_.reserve(positions_);
    HugePages::advise(positionMetas_.data(), positionMetas_.capacity());
    positionMetas_.assign(positions_, 0);
    for (std::size_t p = 0; p < positions_; ++p)
        if (const Slot slot = slotAt(p)) {
            positionValues_[p] = *slot.value;
            positionMetas_[p] = *slot.meta;
        }
    dense_ = true;
    runs_ = {};
    edited_ = {};
    runValues_ = {};
    runMetas_ = {};
}


// Indexes from positions_ upwards are keyed edits. Positioned ones take their key from the grid
// cell while the grid is known; after finish they are found by walking the stream.
CellKey EditMap::keyAt(Index i) const {
    if (i >= positions_) return keyedKeys_[i - positions_];
    if (cells_ != nullptr) return keyOf(cells_[i]);
    for (Walk w = walk(); w.valid(); w.advance())
        if (w.index() == i) return w.key();
    throw std::out_of_range("no edit at this position");
}

// Probes linearly from the hashed slot until it finds an empty slot or the key's own. A slot holds
// one plus the keyed index, and 0 means empty. Keys outside the grid throw even on lookup.
std::size_t EditMap::slotOf(CellKey key) const {
    const std::size_t mask = slots_.size() - 1;
    checkKey(key);
    std::size_t s = slotHash(key) & mask;
    while (slots_[s] != 0 && keyedKeys_[slots_[s] - 1] != key) s = (s + 1) & mask;
    return s;
}

// Reinserts every occupied slot at its place in the new size; the keyed arrays and indexes stay as
// they are.
void EditMap::rehash(std::size_t slots) {
    const std::vector<std::uint32_t> old = std::exchange(slots_, std::vector<std::uint32_t>(slots, 0));
    for (const std::uint32_t slot : old)
        if (slot != 0) slots_[slotOf(keyedKeys_[slot - 1])] = slot;
}

// A cell with a position is answered from the positions alone; any other cell is looked up by key.
std::optional<EditMap::Index> EditMap::find(const Cell& cell) const {
    if (const auto position = positionOf(cell)) {
        if (!hasEdit(*position)) return std::nullopt;
        return static_cast<Index>(*position);
    }
    return find(keyOf(cell));
}

// Once finished, keyed keys are sorted, so a binary search is tried first and the positioned
// stream second. Before that, only keyed edits are searched by key, and a column with no keyed
// edit is refused without probing.
std::optional<EditMap::Index> EditMap::find(CellKey key) const {
    if (finished_) {
        const auto found = std::lower_bound(keyedKeys_.begin(), keyedKeys_.end(), key);
        if (found != keyedKeys_.end() && *found == key) return keyedIndex(static_cast<std::size_t>(found - keyedKeys_.begin()));
        return findPositioned(key);
    }
    if (keyedKeys_.empty() || !keyedColumn(key)) return std::nullopt;
    const std::uint32_t found = slots_[slotOf(key)];
    if (found == 0) return std::nullopt;
    return keyedIndex(found - 1);
}

// Finds the last mark whose key is at most `key` and decodes from the state stored before that
// mark's entry. The stream is in key order, so decoding stops as soon as a key passes the one
// sought.
std::optional<EditMap::Index> EditMap::findPositioned(CellKey key) const {
    if (marks_.empty()) return std::nullopt;
    auto mark = std::upper_bound(marks_.begin(), marks_.end(), key, [](CellKey k, const Mark& m) { return k < m.key; });
    if (mark == marks_.begin()) return std::nullopt;
    --mark;
    std::size_t offset = mark->offset;
    std::int64_t row = mark->row, col = mark->col;
    Index position = mark->position;
    const std::size_t first = static_cast<std::size_t>(mark - marks_.begin()) * markEvery;
    // The last block may hold fewer than 64 entries, so decoding stops at the total count.
    for (std::size_t n = first; n < std::min(positioned_, first + markEvery); ++n) {
        decodeStep(stream_.data(), offset, row, col, position);
        const CellKey at = (row << 20) | col;
        if (at == key) return position;
        if (at > key) break;
    }
    return std::nullopt;
}

void EditMap::growLimit() const {
    if (size() + 1 >= editLimit) throw CorvalenError::tooLarge(tooManyEdits);
}

// Overwriting an existing edit neither counts against the limit nor grows any store; a new
// positioned edit is added in its run or dense entry.
void EditMap::set(const Cell& cell, const Edit& edit) {
    const auto position = positionOf(cell);
    if (!position) {
        set(keyOf(cell), edit);
        return;
    }
    if (hasEdit(*position)) {
        assign(static_cast<Index>(*position), edit);
        return;
    }
    growLimit();
    ++positioned_;
    addPositioned(*position, edit);
}

// Reopens a finished map first, so a late edit is taken by key alongside every earlier one.
void EditMap::set(CellKey key, const Edit& edit) {
    reopen();
    // Room first, so that the one slot found is the key's, whether it holds it or not.
    if (slotsFor(keyedKeys_.size() + 1) > slots_.size()) rehash(std::bit_ceil(slotsFor(keyedKeys_.size() + 1)));
    const std::size_t slot = slotOf(key);
    if (slots_[slot] != 0) {
        assign(keyedIndex(slots_[slot] - 1), edit);
        return;
    }
    growLimit();
    keyedKeys_.push_back(key);
    keyedValues_.push_back(0);
    keyedMetas_.push_back(0);
    assign(keyedIndex(keyedKeys_.size() - 1), edit);
    // Set only after the arrays hold the new key, since the slot stores one plus its index.
    slots_[slot] = static_cast<std::uint32_t>(keyedKeys_.size());
    // Records the column so find can refuse keys in columns that hold no keyed edit.
    markKeyedColumn(key);
}

// Carries over the number format of the cell's current edit, if any, while the value and styleFrom
// are replaced. With no current edit, no format is set.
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

// Sizes the table once for `count` more keys, so that a batch of sets does not rehash along the
// way; does nothing on a finished map.
void EditMap::reserveKeyed(std::size_t count) {
    if (finished_) return;
    const std::size_t slots = std::bit_ceil(slotsFor(keyedKeys_.size() + count + 1));
    if (slots > slots_.size()) rehash(slots);
    keyedKeys_.reserve(keyedKeys_.size() + count);
    keyedValues_.reserve(keyedValues_.size() + count);
    keyedMetas_.reserve(keyedMetas_.size() + count);
}

// Copies out every edit with its key and starts from an empty map. No positions are chosen again,
// so all edits, even those of grid cells, are then kept by key.
void EditMap::reopen() {
    if (!finished_) return;
    // Every edit is found by key from now on.
    std::vector<std::pair<CellKey, Edit>> all;
    all.reserve(size());
    for (const auto& pair : *this) all.push_back(pair);
    *this = EditMap();
    for (const auto& [key, edit] : all) set(key, edit);
}

// Must be called in ascending key order, since column steps are cast to unsigned. From (row 4,
// column 2, position 9) to (4, 5, 12), one varint 14 is written; to (6, 1, 20), the bytes are 5,
// 1, 22.
void EditMap::encodePositioned(CellKey key, Index position) {
    const std::int64_t row = key >> 20, col = key & 0xFFFFF;
    // A mark holds the entry's key with the state before it, which is what findPositioned needs to
    // decode that entry first.
    if (encoded_ % markEvery == 0)
        marks_.push_back(Mark{key, lastRow_, lastCol_, lastPosition_, static_cast<std::uint32_t>(stream_.size())});
    const std::int64_t positionStep = static_cast<std::int64_t>(position) - static_cast<std::int64_t>(lastPosition_);
    if (row == lastRow_ && positionStep == col - lastCol_) {
        putVarint(stream_, static_cast<std::uint64_t>(col - lastCol_) << 2 | 2);
    } else {
        if (row == lastRow_) {
            putVarint(stream_, static_cast<std::uint64_t>(col - lastCol_) << 2);
        } else {
            putVarint(stream_, static_cast<std::uint64_t>(row - lastRow_) << 1 | 1);
            putVarint(stream_, static_cast<std::uint64_t>(col));
        }
        putVarint(stream_, zigzag(positionStep));
    }
    // Marks store stream offsets in 32 bits.
    if (stream_.size() > textLimit) throw CorvalenError::tooLarge(tooManyEdits);
    lastRow_ = row;
    lastCol_ = col;
    lastPosition_ = position;
    ++encoded_;
}

// Sorts the keyed edits into key order and moves their side-store entries to the new indexes. It
// then encodes the positioned edits in key order. Afterwards the grid pointer, hash table and
// column marks are dropped, and lookups rely on binary search and marks.
void EditMap::finish() {
    if (finished_) return;
    // The edits by key go in key order, their side entries following them.
    if (!std::is_sorted(keyedKeys_.begin(), keyedKeys_.end())) {
        std::vector<std::uint32_t> order(keyedKeys_.size());
        std::iota(order.begin(), order.end(), 0U);
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keyedKeys_[a] < keyedKeys_[b]; });
        std::vector<CellKey> keys(order.size());
        std::vector<std::uint32_t> values(order.size());
        std::vector<std::uint8_t> metas(order.size());
        std::unordered_map<Index, std::uint32_t> bigMetas;
        std::unordered_map<Index, std::int64_t> bigStyles;
        for (std::size_t n = 0; n < order.size(); ++n) {
            keys[n] = keyedKeys_[order[n]];
            values[n] = keyedValues_[order[n]];
            metas[n] = keyedMetas_[order[n]];
            const Index from = keyedIndex(order[n]), to = keyedIndex(n);
            if (const auto m = bigMetas_.find(from); m != bigMetas_.end()) bigMetas.emplace(to, m->second);
            if (const auto st = bigStyles_.find(from); st != bigStyles_.end()) bigStyles.emplace(to, st->second);
        }
        // Keyed side entries are dropped under their old indexes and merged back under the new
        // ones; positioned entries, below positions_, are kept.
        for (auto it = bigMetas_.begin(); it != bigMetas_.end();)
            it = it->first >= positions_ ? bigMetas_.erase(it) : std::next(it);
        for (auto it = bigStyles_.begin(); it != bigStyles_.end();)
            it = it->first >= positions_ ? bigStyles_.erase(it) : std::next(it);
        bigMetas_.merge(bigMetas);
        bigStyles_.merge(bigStyles);
        keyedKeys_ = std::move(keys);
        keyedValues_ = std::move(values);
        keyedMetas_ = std::move(metas);
    }
    // The positioned cells come in grid order, which is key order for a sheet written in order.
    stream_.reserve(positioned_ * 2 + 16);
    bool inOrder = true;
    CellKey last = -1;
    // Grid order is used as it stands when it already rises by key; otherwise the positioned edits
    // are sorted by key first.
    forEachPositioned([&](std::size_t p) {
        const CellKey key = keyOf(cells_[p]);
        inOrder = inOrder && key > last;
        last = key;
    });
    if (inOrder) {
        forEachPositioned([&](std::size_t p) { encodePositioned(keyOf(cells_[p]), static_cast<Index>(p)); });
    } else {
        std::vector<std::pair<CellKey, Index>> byKey;
        byKey.reserve(positioned_);
        forEachPositioned([&](std::size_t p) { byKey.emplace_back(keyOf(cells_[p]), static_cast<Index>(p)); });
        std::sort(byKey.begin(), byKey.end());
        for (const auto& [key, p] : byKey) encodePositioned(key, p);
    }
    finished_ = true;
    cells_ = nullptr;
    slots_ = {};
    keyedColumns_ = {};
}

EditMap::Walk::Walk(const EditMap* map) : map_(map) { nextPositioned(); }

// A finished map decodes the next step of the stream. Before that, the map is asked for the next
// edited position after the current one, or from 0 for the first.
void EditMap::Walk::nextPositioned() {
    hasPositioned_ = false;
    if (map_->finished_) {
        if (taken_ >= map_->positioned_) return;
        decodeStep(map_->stream_.data(), offset_, row_, col_, position_);
        positionedKey_ = (row_ << 20) | col_;
        ++taken_;
        hasPositioned_ = true;
        return;
    }
    // Before the end, positions in grid order.
    const std::size_t p = map_->nextPositioned(taken_ == 0 ? 0 : static_cast<std::size_t>(position_) + 1);
    if (p >= map_->positions_) return;
    position_ = static_cast<Index>(p);
    positionedKey_ = keyOf(map_->cells_[p]);
    ++taken_;
    hasPositioned_ = true;
}

// Moves on within whichever source the current entry came from, positioned or keyed.
void EditMap::Walk::advance() {
    if (fromPositioned()) nextPositioned();
    else ++keyed_;
}

// Builds the key and a fresh Edit on each dereference, so the pair is a copy, not a reference into
// the map.
std::pair<CellKey, Edit> EditMap::Iterator::operator*() const {
    return {walk_.key(), walk_.map().editAt(walk_.index())};
}

// 0 means no format; other ids are one plus the index in numFmts_. The search is linear, and the
// id must fit in numFmtBits.
std::uint16_t EditMap::numFmtId(const std::optional<std::string>& numFmt) {
    if (!numFmt) return 0;
    for (std::size_t i = 0; i < numFmts_.size(); ++i)
        if (numFmts_[i] == *numFmt) return static_cast<std::uint16_t>(i + 1);
    if (numFmts_.size() + 1 >= (1U << numFmtBits)) throw CorvalenError::tooLarge("Too many number formats on one sheet.");
    numFmts_.push_back(*numFmt);
    return static_cast<std::uint16_t>(numFmts_.size());
}

// Repeats of the last meta skip the search. Ids are 1-based; when the table is full, bigMeta is
// returned and encode keeps the full meta in bigMetas_.
std::uint8_t EditMap::metaId(std::uint32_t meta) {
    if (lastMetaId_ != 0 && metas_[lastMetaId_ - 1] == meta) return lastMetaId_;
    for (std::size_t i = 0; i < metas_.size(); ++i)
        if (metas_[i] == meta) return lastMetaId_ = static_cast<std::uint8_t>(i + 1);
    if (metas_.size() + 1 >= bigMeta) return bigMeta;
    metas_.push_back(meta);
    return lastMetaId_ = static_cast<std::uint8_t>(metas_.size());
}

// Stores each text as a varint length followed by its bytes, and returns the offset of the length.
// Only a repeat of the most recent text reuses bytes, so a fill writing one value to consecutive
// cells stores it once.
std::uint32_t EditMap::storeText(std::string_view text) {
    // A text equal to the last one stored (a fill repeats one value many times) shares its bytes.
    if (lastTextStart_) {
        std::size_t offset = *lastTextStart_;
        const std::uint64_t length = getVarint(texts_.data(), offset);
        if (length == text.size() && std::string_view(texts_).substr(offset, length) == text) return *lastTextStart_;
    }
    // The 10 bytes are room for the longest varint length.
    if (texts_.size() + text.size() + 10 > textLimit) throw CorvalenError::tooLarge(tooManyEdits);
    const auto start = static_cast<std::uint32_t>(texts_.size());
    putVarint(texts_, text.size());
    texts_.append(text);
    lastTextStart_ = start;
    return start;
}

// The value word depends on the kind: 0 or 1 for a boolean, a text offset for a string or error, 0
// for empty, and for a number either a scaled integer or an index into the wide numbers.
EditMap::Stored EditMap::stored(const Edit& edit) {
    const CellValue& value = edit.value;
    Stored s;
    std::uint32_t form = whole;
    switch (value.kind()) {
    case CellValue::Kind::boolean: s.value = value.boolValue() ? 1 : 0; break;
    case CellValue::Kind::string:
    case CellValue::Kind::error: s.value = storeText(value.textValue()); break;
    case CellValue::Kind::empty: break;
    case CellValue::Kind::number: {
        const double x = value.numberValue();
        form = wideNumber;
        // Most numbers a sheet holds are short decimals: kept in the value word when they read back
        // to the very same bits.
        if (std::isfinite(x))
            for (std::uint32_t f = whole; f <= tenThousandths; ++f) {
                const double scaled = x * formScale[f];
                if (!(std::fabs(scaled) < 2147483647.0)) break;
                // Any near whole number will do: the check below keeps only an exact one.
                const auto m = static_cast<std::int32_t>(scaled + (scaled < 0 ? -0.5 : 0.5));
                if (sameBits(static_cast<double>(m) / formScale[f], x)) {
                    form = f;
                    s.value = static_cast<std::uint32_t>(m);
                    break;
                }
            }
        if (form == wideNumber) {
            if (wide_.size() >= textLimit) throw CorvalenError::tooLarge(tooManyEdits);
            s.value = static_cast<std::uint32_t>(wide_.size());
            wide_.push_back(x);
        }
        break;
    }
    }
    // The meta packs the kind, the form and the format id into one word. A style outside 0 to
    // bigStyle - 1 is marked with bigStyle, and its full value is kept by encode.
    s.meta = static_cast<std::uint32_t>(value.kind()) | form << formShift |
             static_cast<std::uint32_t>(numFmtId(edit.numFmt)) << numFmtShift;
    if (edit.styleFrom) {
        s.meta |= 1U << styleFlagShift;
        const std::int64_t style = *edit.styleFrom;
        const std::uint32_t field = style >= 0 && style < bigStyle ? static_cast<std::uint32_t>(style) : bigStyle;
        s.meta |= field << styleShift;
    }
    return s;
}

// Also drops stale side entries at `i` when the new edit no longer needs them, since an index is
// reused when its edit is replaced.
std::uint8_t EditMap::encode(Index i, const Edit& edit, std::uint32_t& value) {
    const Stored s = stored(edit);
    const std::uint8_t id = metaId(s.meta);
    if (id == bigMeta) bigMetas_[i] = s.meta;
    else if (!bigMetas_.empty()) bigMetas_.erase(i);
    if (s.meta >> styleShift == bigStyle && edit.styleFrom) bigStyles_[i] = *edit.styleFrom;
    else if (!bigStyles_.empty()) bigStyles_.erase(i);
    value = s.value;
    return id;
}

// Writes to the dense arrays, to the edit's slot in its run, or to the keyed arrays, depending on
// the index and the mode.
void EditMap::assign(Index i, const Edit& edit) {
    std::uint32_t value = 0;
    const std::uint8_t id = encode(i, edit, value);
    if (i < positions_ && dense_) {
        positionValues_[i] = value;
        positionMetas_[i] = id;
    } else if (i < positions_) {
        const Slot slot = slotAt(i);
        *const_cast<std::uint32_t*>(slot.value) = value;
        *const_cast<std::uint8_t*>(slot.meta) = id;
    } else {
        keyedValues_[i - positions_] = value;
        keyedMetas_[i - positions_] = id;
    }
}

// A separate flag bit tells an edit without a style apart from one copying style 0.
std::optional<std::int64_t> EditMap::styleFromAt(Index i) const {
    const std::uint32_t meta = metaAt(i);
    if ((meta >> styleFlagShift & 1) == 0) return std::nullopt;
    const std::uint32_t style = meta >> styleShift;
    if (style == bigStyle) return bigStyles_.at(i);
    return static_cast<std::int64_t>(style);
}

// Booleans are stored as 0 or 1 and read back through numberAt.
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

// Rebuilds the whole edit, with the number format and style as they were set.
Edit EditMap::editAt(Index i) const {
    Edit edit;
    edit.value = valueAt(i);
    if (const auto code = numFmtAt(i)) edit.numFmt = std::string(*code);
    edit.styleFrom = styleFromAt(i);
    return edit;
}

} // namespace Corvalen
