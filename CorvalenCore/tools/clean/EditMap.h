#pragma once
// The planned edits of one sheet by cell, held compactly: a plan of a large sheet may edit millions
// of cells, so an edit is one small record, its text lives in one shared buffer and its number
// format in a short table. While a sheet is analysed, the cells of its grid find their edits by
// their position in the grid (one array read, in the order the steps visit cells); cells the grid
// does not hold, through a small hash index by key. Once the analysis is done the edits are listed
// in key order, which is also how they are found by key from then on.
#include "package/Cell.h"
#include "package/CellValue.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Corvalen {

using CellKey = std::int64_t;

// One planned change of one cell.
struct Edit {
    CellValue value;                       // empty leaves a blank cell that keeps its format
    std::optional<std::string> numFmt;     // present: the cell's format with this number format
    std::optional<std::int64_t> styleFrom; // given to a cell that has the default format

    friend bool operator==(const Edit&, const Edit&) = default;
};

class EditMap {
public:
    using Index = std::uint32_t;

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }

    // From now on the edits of these cells are found by their position among them. Call before the
    // first edit; the cells must stay where they are until finish().
    void usePositions(std::span<const Cell> cells);
    // Room for this many more edits of cells found by key, so that their index is not regrown.
    void reserveKeyed(std::size_t count);
    // Ends finding by position: every edit is found by key, and keyOrder() lists them.
    void finish();

    // The edit of a cell: by its position when it is one of the positioned cells, else by its key.
    std::optional<Index> find(const Cell& cell) const;
    // The edit of a key. While positions are in use it sees only the cells outside them.
    std::optional<Index> find(CellKey key) const;
    bool contains(CellKey key) const { return find(key).has_value(); }
    // Records the edit, replacing an earlier one of the same cell.
    void set(const Cell& cell, const Edit& edit);
    void set(CellKey key, const Edit& edit);
    // Replaces only the value (and the style source) of the cell's edit, keeping its number format.
    void setKeepingFormat(const Cell* cell, CellKey key, const CellValue& value, std::optional<std::int64_t> styleFrom);

    // The positions of all edits in ascending key order.
    const std::vector<Index>& keyOrder();

    // The parts of the edit at a position.
    CellKey keyAt(Index i) const { return records_[i].key(); }
    CellValue::Kind kindAt(Index i) const { return records_[i].kind(); }
    double numberAt(Index i) const;
    std::string_view textAt(Index i) const;
    bool valueIsEmpty(Index i) const { return kindAt(i) == CellValue::Kind::empty; }
    CellValue valueAt(Index i) const;
    std::optional<std::string_view> numFmtAt(Index i) const {
        const std::uint64_t id = records_[i].field(numFmtShift, numFmtBits);
        if (id == 0) return std::nullopt;
        return std::string_view(numFmts_[id - 1]);
    }
    std::optional<std::int64_t> styleFromAt(Index i) const;
    Edit editAt(Index i) const;
    Edit at(CellKey key) const {
        const auto i = find(key);
        if (!i) throw std::out_of_range("no edit for this cell");
        return editAt(*i);
    }

    // Iteration in the order edits were first made, as (key, edit) pairs.
    class Iterator {
    public:
        Iterator(const EditMap* map, Index i) : map_(map), i_(i) {}
        std::pair<CellKey, Edit> operator*() const { return {map_->keyAt(i_), map_->editAt(i_)}; }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return i_ != other.i_; }
        bool operator==(const Iterator& other) const { return i_ == other.i_; }

    private:
        const EditMap* map_;
        Index i_;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, static_cast<Index>(records_.size())); }

private:
    // The head of a record, from its low bits: the cell (row - 1 in 20 bits above column - 1 in 14,
    // so that heads order as keys do), the value's kind, whether a style source is given, the
    // number format (1-based into numFmts_, 0 for none) and the style source (its all-ones value
    // sends a large one to bigStyles_).
    static constexpr unsigned cellBits = 34, kindShift = 34, kindBits = 3, styleFlagShift = 37,
                              numFmtShift = 38, numFmtBits = 9, styleShift = 47, styleBits = 17;
    static constexpr std::uint64_t bigStyle = (1ULL << styleBits) - 1;

    // 16 bytes: the payload is the number's bits, or the text's start (low half) and length.
    struct Record {
        std::uint64_t head = 0;
        std::uint64_t payload = 0;

        std::uint64_t field(unsigned shift, unsigned bits) const { return head >> shift & ((1ULL << bits) - 1); }
        void setField(unsigned shift, unsigned bits, std::uint64_t value) {
            const std::uint64_t mask = ((1ULL << bits) - 1) << shift;
            head = (head & ~mask) | (value << shift & mask);
        }
        std::uint64_t cell() const { return field(0, cellBits); }
        CellKey key() const { return static_cast<CellKey>((cell() >> 14) + 1) << 20 | static_cast<CellKey>((cell() & 0x3FFF) + 1); }
        CellValue::Kind kind() const { return static_cast<CellValue::Kind>(field(kindShift, kindBits)); }
    };
    static_assert(sizeof(Record) == 16);

    std::optional<std::size_t> positionOf(const Cell& cell) const;
    std::size_t slotOf(CellKey key) const;
    void rehash(std::size_t slots);
    Index append(CellKey key, const Edit& edit);
    void assign(Index i, const Edit& edit);
    void store(Record& record, const CellValue& value);
    std::uint16_t numFmtId(const std::optional<std::string>& numFmt);
    void reopen();

    std::vector<Record> records_;
    // The positioned cells and, for each, its record + 1 (0 for none).
    const Cell* cells_ = nullptr;
    std::vector<Index> byPosition_;
    // The records set by key: each slot packs the cell (row - 1 in 20 bits, column - 1 in 14 bits)
    // above the record position + 1 in 24 bits, so probing never leaves the slot array; 0 is a free
    // slot. A power of two long, at most three quarters full.
    std::vector<std::uint64_t> slots_;
    std::size_t keyed_ = 0;
    // The columns that have edits found by key, one bit each, so that most cells outside the
    // positions learn they have none without probing.
    std::vector<std::uint64_t> keyedColumns_;
    bool keyedColumn(CellKey key) const {
        const auto col = static_cast<std::size_t>(key & 0xFFFFF);
        return col / 64 < keyedColumns_.size() && (keyedColumns_[col / 64] >> (col % 64) & 1);
    }
    void markKeyedColumn(CellKey key) {
        const auto col = static_cast<std::size_t>(key & 0xFFFFF);
        if (col / 64 >= keyedColumns_.size()) keyedColumns_.resize(col / 64 + 1, 0);
        keyedColumns_[col / 64] |= 1ULL << (col % 64);
    }
    // Every record in key order, once finished; finding by key then searches it.
    std::vector<Index> order_;
    bool ordered_ = false;
    std::string texts_;
    std::vector<std::string> numFmts_;
    std::unordered_map<Index, std::int64_t> bigStyles_; // style sources too large for a head
    std::uint64_t lastTextStart_ = 0;
    std::size_t lastTextLength_ = 0;
};

} // namespace Corvalen
