#pragma once
// The planned edits of one sheet by cell, held compactly: a plan of a large sheet may edit most of
// its cells while the whole sheet is in memory, so an edit takes five bytes (a value word and a
// format byte). While a sheet is analysed, the cells of its grid find their edits by their position
// in the grid: each step walks the grid in order, so the edits it adds form a run in position order,
// found through a bit per position; cells the grid does not hold, through a small hash index by key. Once the analysis is done the edits are walked in
// key order: the keys of the positioned ones are kept delta-coded, as the grid itself goes away.
#include "package/Cell.h"
#include "package/CellValue.h"

#include <algorithm>
#include <bit>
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
    // A position in the grid, or past the positions, a cell found by key.
    using Index = std::uint32_t;

    std::size_t size() const { return positioned_ + keyedKeys_.size(); }
    bool empty() const { return size() == 0; }

    // From now on the edits of these cells are found by their position among them. Call before the
    // first edit; the cells must stay where they are until finish().
    void usePositions(std::span<const Cell> cells);
    // Room for this many more edits of cells found by key, so that their tables are not regrown.
    void reserveKeyed(std::size_t count);
    // Ends finding by position: the edits are walked in key order, and found by key. Positions
    // handed out before stay valid; those of cells found by key do not.
    void finish();

    // The edit of a cell: by its position when it is one of the positioned cells, else by its key.
    std::optional<Index> find(const Cell& cell) const;
    // The edit of a key. While positions are in use it sees only the cells outside them.
    std::optional<Index> find(CellKey key) const;
    bool contains(CellKey key) const { return find(key).has_value(); }
    // Records the edit, replacing an earlier one of the same cell. An edit by key after finish()
    // turns every edit into one found by key.
    void set(const Cell& cell, const Edit& edit);
    void set(CellKey key, const Edit& edit);
    // Replaces only the value (and the style source) of the cell's edit, keeping its number format.
    void setKeepingFormat(const Cell* cell, CellKey key, const CellValue& value, std::optional<std::int64_t> styleFrom);

    // The key of the edit at a position (slow for a grid position once finished: it is searched).
    CellKey keyAt(Index i) const;
    CellValue::Kind kindAt(Index i) const { return static_cast<CellValue::Kind>(metaAt(i) & kindMask); }
    double numberAt(Index i) const { return numberOf(metaAt(i), valueWordAt(i)); }
    std::string_view textAt(Index i) const { return textOf(metaAt(i), valueWordAt(i)); }
    // The kind, number (1 or 0 for a boolean) and text of the edit's value, read at once.
    struct ValueView {
        CellValue::Kind kind;
        double number;
        std::string_view text;
    };
    // The value of the cell's edit, found and read at once.
    [[gnu::always_inline]] std::optional<ValueView> viewOf(const Cell& cell) const {
        if (const auto position = positionOf(cell)) {
            const Slot slot = slotAt(*position);
            if (!slot) return std::nullopt;
            return view(metaOf(*slot.meta, static_cast<Index>(*position)), *slot.value);
        }
        if (const auto i = find(cell)) return viewAt(*i);
        return std::nullopt;
    }
    // The same for the cell at `position` among the cells given to usePositions, as a step that walks
    // them in order knows it: the position is not worked out from the cell's address. False when the
    // cell has no edit; the view is written into `out` rather than returned in an optional, which a
    // loop over every cell would pass through memory.
    [[gnu::always_inline]] bool viewOf(const Cell& cell, std::size_t position, ValueView& out) const {
        if (position < positions_ && cells_ + position == &cell) {
            const Slot slot = slotAt(position);
            if (!slot) return false;
            out = view(metaOf(*slot.meta, static_cast<Index>(position)), *slot.value);
            return true;
        }
        const auto found = viewOf(cell);
        if (found) out = *found;
        return found.has_value();
    }
    ValueView viewAt(Index i) const {
        std::uint32_t meta = 0, word = 0;
        if (i < positions_) {
            const Slot slot = slotAt(i);
            meta = metaOf(*slot.meta, i);
            word = *slot.value;
        } else {
            meta = metaOf(keyedMetas_[i - positions_], i);
            word = keyedValues_[i - positions_];
        }
        return view(meta, word);
    }
    bool valueIsEmpty(Index i) const { return kindAt(i) == CellValue::Kind::empty; }
    CellValue valueAt(Index i) const;
    std::optional<std::string_view> numFmtAt(Index i) const {
        const std::uint32_t id = metaAt(i) >> numFmtShift & numFmtMask;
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

    // Every edit once: in key order when finished, else grid positions first, then the others.
    class Walk {
    public:
        explicit Walk(const EditMap* map);
        bool valid() const { return hasPositioned_ || keyed_ < map_->keyedKeys_.size(); }
        CellKey key() const { return fromPositioned() ? positionedKey_ : map_->keyedKeys_[keyed_]; }
        Index index() const { return fromPositioned() ? position_ : map_->keyedIndex(keyed_); }
        void advance();
        const EditMap& map() const { return *map_; }

    private:
        bool fromPositioned() const {
            return hasPositioned_ && (keyed_ >= map_->keyedKeys_.size() || !map_->finished_ ||
                                      positionedKey_ < map_->keyedKeys_[keyed_]);
        }
        void nextPositioned();

        const EditMap* map_;
        std::size_t keyed_ = 0;
        // The positioned edit in hand: read from the key stream once finished, else the next
        // position with an edit.
        bool hasPositioned_ = false;
        CellKey positionedKey_ = 0;
        Index position_ = 0;
        std::size_t offset_ = 0, taken_ = 0;
        std::int64_t row_ = 0, col_ = 0;
    };
    Walk walk() const { return Walk(this); }

    // Iteration as (key, edit) pairs, in the order of walk().
    class Iterator {
    public:
        Iterator(const EditMap* map, bool atEnd) : walk_(map), atEnd_(atEnd) {}
        std::pair<CellKey, Edit> operator*() const;
        Iterator& operator++() {
            walk_.advance();
            return *this;
        }
        bool operator==(const Iterator& other) const { return done() == other.done(); }
        bool operator!=(const Iterator& other) const { return !(*this == other); }

    private:
        bool done() const { return atEnd_ || !walk_.valid(); }
        Walk walk_;
        bool atEnd_;
    };
    Iterator begin() const { return Iterator(this, false); }
    Iterator end() const { return Iterator(this, true); }

private:
    // An edit's meta word, from its low bits: the value's kind, how its value word is read, whether
    // a style source is given, the number format (1-based into numFmts_, 0 for none) and the style
    // source (its all-ones value sends a large one to bigStyles_). Its value word is a text's start
    // in texts_, a boolean, or a number as itself, in hundredths or in ten-thousandths when that
    // reads back exactly, else the number's place in wide_.
    static constexpr unsigned formShift = 3, styleFlagShift = 5, numFmtShift = 6, styleShift = 15;
    static constexpr std::uint32_t kindMask = 7, formMask = 3, numFmtMask = 511, bigStyle = (1U << 17) - 1;
    static constexpr unsigned numFmtBits = 9;
    enum Form : std::uint32_t { whole = 0, hundredths = 1, tenThousandths = 2, wideNumber = 3 };
    // Meta words are shared through a short table: a byte per edit names one (0 for no edit); its
    // last value sends a rare word to bigMetas_.
    static constexpr std::uint8_t bigMeta = 255;

    struct Stored {
        std::uint32_t meta = 0;
        std::uint32_t value = 0;
    };

    // The set bits of a word, counted inline: the build targets processors without a count instruction,
    // where std::popcount is a library call.
    static std::size_t ones(std::uint64_t x) {
        x -= x >> 1 & 0x5555555555555555ULL;
        x = (x & 0x3333333333333333ULL) + (x >> 2 & 0x3333333333333333ULL);
        x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
        return static_cast<std::size_t>((x * 0x0101010101010101ULL) >> 56);
    }
    // Where the edit of a grid position is stored: the runs' arrays, or the dense ones.
    struct Slot {
        const std::uint32_t* value = nullptr;
        const std::uint8_t* meta = nullptr;
        explicit operator bool() const { return meta != nullptr; }
    };
    [[gnu::always_inline]] Slot slotAt(std::size_t position) const {
        if (dense_) {
            if (positionMetas_[position] == 0) return {};
            return Slot{&positionValues_[position], &positionMetas_[position]};
        }
        const std::size_t word = position / 64;
        const std::uint64_t bit = 1ULL << (position % 64);
        if (runs_.empty() || (edited_[word] & bit) == 0) return {};
        for (const Run& run : runs_)
            if (run.bits[word] & bit) {
                const std::size_t r = run.start + run.before[word] + ones(run.bits[word] & (bit - 1));
                return Slot{&runValues_[r], &runMetas_[r]};
            }
        return {};
    }
    ValueView view(std::uint32_t meta, std::uint32_t word) const {
        return ValueView{static_cast<CellValue::Kind>(meta & kindMask), numberOf(meta, word), textOf(meta, word)};
    }
    std::uint32_t metaOf(std::uint8_t id, Index i) const {
        if (id == bigMeta) [[unlikely]]
            return bigMetas_.at(i);
        return metas_[id - 1];
    }
    std::uint32_t metaAt(Index i) const {
        const std::uint8_t id = i < positions_ ? *slotAt(i).meta : keyedMetas_[i - positions_];
        if (id == bigMeta) [[unlikely]]
            return bigMetas_.at(i);
        return metas_[id - 1];
    }
    double numberOf(std::uint32_t meta, std::uint32_t word) const {
        const auto kind = static_cast<CellValue::Kind>(meta & kindMask);
        if (kind == CellValue::Kind::boolean) return word != 0 ? 1 : 0;
        if (kind != CellValue::Kind::number) return 0;
        const std::uint32_t form = meta >> formShift & formMask;
        if (form == wideNumber) [[unlikely]]
            return wide_[word];
        constexpr double scale[3] = {1, 100, 10000};
        return static_cast<double>(static_cast<std::int32_t>(word)) / scale[form];
    }
    std::string_view textOf(std::uint32_t meta, std::uint32_t word) const {
        const auto kind = static_cast<CellValue::Kind>(meta & kindMask);
        if (kind != CellValue::Kind::string && kind != CellValue::Kind::error) return {};
        // The length before the text, seven bits a byte.
        std::size_t at = word, length = 0;
        for (unsigned shift = 0;; shift += 7) {
            const auto b = static_cast<unsigned char>(texts_[at++]);
            length |= static_cast<std::size_t>(b & 0x7F) << shift;
            if (b < 0x80) break;
        }
        return std::string_view(texts_.data() + at, length);
    }
    std::uint32_t valueWordAt(Index i) const { return i < positions_ ? *slotAt(i).value : keyedValues_[i - positions_]; }
    Index keyedIndex(std::size_t k) const { return static_cast<Index>(positions_ + k); }
    std::optional<std::size_t> positionOf(const Cell& cell) const {
        if (cells_ == nullptr) return std::nullopt;
        // Compared as addresses: a cell from elsewhere is no position.
        const auto first = reinterpret_cast<std::uintptr_t>(cells_);
        const auto at = reinterpret_cast<std::uintptr_t>(&cell);
        if (at < first || at >= first + positions_ * sizeof(Cell)) return std::nullopt;
        return (at - first) / sizeof(Cell);
    }
    std::size_t slotOf(CellKey key) const;
    void rehash(std::size_t slots);
    void assign(Index i, const Edit& edit);
    // The edit's value word and meta byte, its side entries at `i` recorded.
    std::uint8_t encode(Index i, const Edit& edit, std::uint32_t& value);
    Stored stored(const Edit& edit);
    std::uint32_t storeText(std::string_view text);
    std::uint8_t metaId(std::uint32_t meta);
    std::uint16_t numFmtId(const std::optional<std::string>& numFmt);
    void growLimit() const;
    void reopen();
    void encodePositioned(CellKey key, Index position);
    std::optional<Index> findPositioned(CellKey key) const;

    // The grid positions, and how many have an edit.
    const Cell* cells_ = nullptr;
    std::size_t positions_ = 0;
    std::size_t positioned_ = 0;
    // The positioned edits as runs: each the edits of ascending positions, stored from `start` on in
    // the run arrays, with a bit per position and, per 64 positions, the run's edits before them.
    struct Run {
        std::size_t start = 0;
        std::size_t last = 0;    // the last position added
        std::size_t counted = 0; // the words whose `before` is set
        std::vector<std::uint64_t> bits;
        std::vector<std::uint32_t> before;
    };
    static constexpr std::size_t maxRuns = 8;
    std::vector<Run> runs_;
    std::vector<std::uint64_t> edited_; // the bits of all runs at once
    // The first position from `position` on with an edit, else positions_.
    std::size_t nextPositioned(std::size_t position) const {
        if (dense_) {
            while (position < positions_ && positionMetas_[position] == 0) ++position;
            return position;
        }
        if (runs_.empty() || position >= positions_) return positions_;
        std::size_t word = position / 64;
        std::uint64_t bits = edited_[word] & (~0ULL << (position % 64));
        while (bits == 0) {
            if (++word >= edited_.size()) return positions_;
            bits = edited_[word];
        }
        return std::min(positions_, word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
    }
    std::vector<std::uint32_t> runValues_;
    std::vector<std::uint8_t> runMetas_;
    // Past maxRuns (steps that visit cells out of order), a value word and meta byte per position.
    bool dense_ = false;
    std::vector<std::uint32_t> positionValues_;
    std::vector<std::uint8_t> positionMetas_;
    bool hasEdit(std::size_t position) const { return static_cast<bool>(slotAt(position)); }
    void addPositioned(std::size_t position, const Edit& edit);
    // Calls `visit` with every position that has an edit, in ascending order.
    template <class Visit>
    void forEachPositioned(Visit visit) const {
        if (dense_) {
            for (std::size_t p = 0; p < positions_; ++p)
                if (positionMetas_[p] != 0) visit(p);
            return;
        }
        if (runs_.empty()) return;
        for (std::size_t w = 0; w < edited_.size(); ++w)
            for (std::uint64_t bits = edited_[w]; bits != 0; bits &= bits - 1)
                visit(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
    }
    void makeDense();

    // The edits set by key, in the order made until finished, then in key order.
    std::vector<CellKey> keyedKeys_;
    std::vector<std::uint32_t> keyedValues_;
    std::vector<std::uint8_t> keyedMetas_;
    // Each slot holds a keyed edit + 1, 0 for a free one. A power of two long, at most three
    // quarters full. Unused once finished.
    std::vector<std::uint32_t> slots_;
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

    // Once finished: the positioned edits in key order, each as its row step (or column step in the
    // same row) and its position step, in variable-length bytes (see decodeStep); every 64th edit's place in them is
    // marked, so that a key is found by a short read.
    bool finished_ = false;
    std::vector<std::uint8_t> stream_;
    struct Mark {
        CellKey key = 0;                 // the key of the edit it marks
        std::int64_t row = 0, col = 0;   // the cell before it
        Index position = 0;              // the position before it
        std::uint32_t offset = 0;        // where it starts in stream_
    };
    std::vector<Mark> marks_;
    std::int64_t lastRow_ = 0, lastCol_ = 0;
    Index lastPosition_ = 0;
    std::size_t encoded_ = 0;

    std::vector<std::uint32_t> metas_; // the meta words, by byte - 1
    std::uint8_t lastMetaId_ = 0;
    std::string texts_;                // each text after its length in variable-length bytes
    std::vector<double> wide_;
    std::vector<std::string> numFmts_;
    std::unordered_map<Index, std::uint32_t> bigMetas_;
    std::unordered_map<Index, std::int64_t> bigStyles_; // style sources too large for a meta word
    std::optional<std::uint32_t> lastTextStart_; // the last text stored, which a fill repeats
};

} // namespace Corvalen
