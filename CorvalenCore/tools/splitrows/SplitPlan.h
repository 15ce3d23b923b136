#pragma once
// The plan of one sheet for Split by rows: which rows are header rows, which group every data row
// belongs to, the groups' names and sizes, the widest column and the shared-formula masters.
#include "package/Cell.h"
#include "package/FunctionRef.h"
#include "sheet/SharedMaster.h"
#include "tools/splitrows/SplitRowsOptions.h"
#include "workbook/NumFmt.h"
#include "workbook/SharedStrings.h"
#include "workbook/SourceWorkbook.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace Corvalen {

struct SplitPlan {
    std::vector<std::string> names;   // by group number, groups in the order their first data rows come
    std::vector<std::int64_t> counts; // data rows per group
    std::vector<std::int32_t> dataRows;  // every data row's number, ascending once built
    std::vector<std::int32_t> dataGroup; // the group of each entry of dataRows
    std::vector<std::int64_t> headerRows; // header rows holding a cell element, in sheet order
    std::int64_t maxCol = 1;
    // Source shared strings the header rows use, and by group those its data rows are the first
    // rows to use: at least that many items each output's table takes.
    std::int64_t headerStrings = 0;
    std::vector<std::int64_t> newStrings;
    SharedMasters masters;                   // only when asked for
    std::optional<std::int64_t> sampledAfterRow; // the first row a capped pass did not read

    std::size_t groupCount() const { return names.size(); }
    // The group of a data row, by binary search.
    std::optional<std::int32_t> groupOfRow(std::int64_t row) const;
    // Each group's data rows, ascending.
    std::vector<std::vector<std::int32_t>> rowsByGroup() const;
    // Whether the row at position a of dataRows comes before the one at position b.
    bool rowOrder(std::size_t a, std::size_t b) const { return dataRows[a] < dataRows[b]; }

    friend bool operator==(const SplitPlan&, const SplitPlan&) = default;
};

// The four steps of the planning pass over one sheet and the state they share. `buildSplitPlan`
// drives them; they are public so that a test can feed rows directly.
class SplitPlanner {
public:
    struct Setup {
        const SplitRowsOptions* options = nullptr;
        std::optional<std::int64_t> rowCap; // data rows to read; none reads every row
        const SharedStringList* sharedStrings = nullptr;
        std::span<const NumFmt::DateKind> dateKinds;
        bool date1904 = false;
    };

    SplitPlanner(SplitPlan& plan, Setup setup);

    // Throws cancelled as the stop signal once a capped pass has its rows.
    bool beginRow(std::int64_t row, bool hidden);
    void noteCell(const Cell& cell);
    // Throws invalidOptions with a group-limit message.
    void endRow(std::int64_t row);
    void recordMaster(std::string_view si, std::int64_t row, std::int64_t col, std::string_view text);

    bool stopped() const { return stopped_; }
    // The text that decides the group of a cell of the split column.
    static std::string keyText(const Cell& cell, const SharedStringList& sst, std::span<const NumFmt::DateKind> dateKinds,
                               bool date1904);

private:
    std::int32_t groupByColumn();
    std::int32_t groupOfKeyText();
    std::int32_t groupEveryRows();

    SplitPlan& plan_;
    Setup setup_;
    std::int64_t column_ = 0;
    std::int64_t rowsPerFile_ = 0;
    bool rowHasCells_ = false;
    bool rowHasContent_ = false;
    std::string keyText_;
    std::vector<bool> stringSeen_; // by source shared-string index
    std::int64_t rowNewStrings_ = 0;
    // The group of each shared string met as a key, by index (-1 before): a key read from the
    // table again skips its text.
    std::vector<std::int32_t> groupOfString_;
    std::optional<std::size_t> keyString_;
    std::int64_t dataRowCount_ = 0;
    std::unordered_map<std::string, std::int32_t> keyIndex_;
    bool stopped_ = false;
};

// Plans one sheet in one streamed pass. Without `readAll` the pass stops after `rowLimit` data
// rows and marks the plan as sampled. Throws the shared strings' and the part's errors, the option
// and group-limit messages (invalidOptions) and cancelled.
SplitPlan buildSplitPlan(const SourceWorkbook& workbook, const SheetRef& sheet, const SplitRowsOptions& options,
                         std::int64_t rowLimit, bool readAll, bool keepMasters, FunctionRef<bool()> isCancelled);

// The base name of a group's file: the input's name without its extension, " - " and the
// group's name; the run commits under it and the preview names its files from it.
std::string splitFileBase(const std::filesystem::path& input, const std::string& groupName);

// The names of every-N groups: "part " and the 1-based number padded to the digits of the count.
std::vector<std::string> everyRowsGroupNames(std::size_t groups);

} // namespace Corvalen
