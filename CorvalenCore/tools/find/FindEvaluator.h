#pragma once
// What Find and Replace does with one cell of one worksheet, and the tallies its notes need.
#include "sheet/NameTables.h"
#include "sheet/SharedMaster.h"
#include "tools/find/FindOptions.h"
#include "tools/inplace/InPlaceRewriter.h"
#include "tools/find/TextReplacer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Corvalen {

struct Cell;
class SharedStringList;
class SourceWorkbook;

// A change to make in one cell.
struct FindHit {
    std::int64_t row = 0;
    std::int64_t col = 0;
    bool formula = false;          // the change is to the cell's formula
    std::string before;            // the text that was searched
    std::string after;             // the replaced text
    std::optional<double> number;  // a number cell whose replaced text still reads as a finite number
    std::int64_t occurrences = 1;  // the occurrences of the search replaced in `before`
    friend bool operator==(const FindHit&, const FindHit&) = default;
};

// One evaluator serves one sheet; the run evaluates each cell twice with it (secondPass set the
// second time), the preview once.
class FindEvaluator {
public:
    static constexpr std::int64_t maxTextUnits = 32'767;
    static constexpr std::int64_t maxFormulaUnits = 8'192;

    struct Outcome {
        enum class Kind : std::uint8_t { hit, refused, tooLong, slow, none, protectedName, tableText };
        Kind kind = Kind::none;
        FindHit hit;           // for hit
        std::string reference; // for refused, tooLong and slow: such as C7
    };

    FindEvaluator(TextReplacer rep, FindOptions o, std::shared_ptr<const SharedStringList> sst,
                  std::vector<TableRange> tables);
    FindEvaluator(const FindEvaluator&) = delete;
    FindEvaluator& operator=(const FindEvaluator&) = delete;

    TextReplacer rep;
    FindOptions o;
    std::shared_ptr<const SharedStringList> sst;
    std::vector<TableRange> tables;
    SharedMasters masters;
    std::unordered_set<std::int64_t> slowCells;
    bool secondPass = false;
    std::optional<std::string> firstSlow;
    std::unordered_set<std::int64_t> quotedKeys;
    std::optional<std::string> quotedFirst;
    std::int64_t notTested = 0;

    // Never throws but cancelled (from a running regular expression).
    Outcome evaluate(const Cell& cell);
    // Whether the cell's text carries formatting runs.
    bool isRichText(const Cell& cell) const;
    // Keeps a shared-formula master met by the sheet scan.
    void storeMaster(std::string_view si, std::int64_t row, std::int64_t col, std::string_view text);

    // Keys (UnicodeText::caseInsensitiveKey) of the table, defined and sheet names that formulas keep.
    static NameSet protectedNames(const SourceWorkbook& workbook);
    // The workbook's replacer: a copy of `compiled` with the workbook's three name sets.
    static TextReplacer workbookReplacer(const TextReplacer& compiled, const SourceWorkbook& workbook);

    static std::int64_t cellKey(std::int64_t row, std::int64_t col) { return (row << 20) | col; }
    static std::string reference(std::int64_t row, std::int64_t col);

private:
    // A search gives one answer per shared-string item: kept, unless it was too slow, for the items a
    // sheet repeats.
    struct Memo {
        Outcome::Kind kind = Outcome::Kind::none;
        std::string after;
        std::int64_t occurrences = 0;
    };
    static constexpr std::size_t maxMemos = 65'536;
    std::unordered_map<std::size_t, Memo> memos_;

    bool isTableText(std::int64_t row, std::int64_t col) const;
    Outcome evaluateTableText(const Cell& cell);
    Outcome evaluateFormula(const Cell& cell);
    Outcome evaluateValue(const Cell& cell);
    Outcome textOutcome(const Cell& cell, std::string_view text);
    Outcome sharedTextOutcome(const Cell& cell, std::size_t index);
};

} // namespace Corvalen
