#pragma once

#include "output/SharedStringClaims.h"
#include "output/SharedStringSlots.h"
#include "sheet/FormulaContext.h"
#include "sheet/NameTables.h"
#include "sheet/SheetTransformConfig.h"
#include "workbook/SSTBuilder.h"
#include "workbook/SharedStrings.h"
#include "workbook/StyleMap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Corvalen {

class SourceWorkbook;

// One source workbook bound to an output workbook: how its style indices, date serials, shared
// strings, tables and formulas translate into the output. Made by OutputWorkbook::bind; lives
// while the tool copies that source's sheets.
class SourceBinding {
public:
    SourceBinding(std::shared_ptr<SourceWorkbook> src, std::unique_ptr<StyleMap> styleMap, double dateShift,
                  SSTBuilder& sst)
        : src(std::move(src)), styleMap(std::move(styleMap)), dateShift(dateShift), sst(sst) {}
    SourceBinding(const SourceBinding&) = delete;
    SourceBinding& operator=(const SourceBinding&) = delete;

    using SSTRef = SheetTransformConfig::SSTRef;

    // What source shared string `index` becomes in the output: an item of the output table, or,
    // once that is full, an inline text or rich item. A text over the cell limit is cut (and
    // counted once in the table's `truncated`). An index outside the source table gives an empty
    // inline text, so a cell never names an unrelated item. Each index is translated once.
    SSTRef mapSharedString(std::int64_t index);

    // mapSharedString as a callable that lives as long as the binding (for transformer configurations).
    struct SharedStringMapper {
        SourceBinding* binding;
        SSTRef operator()(std::int64_t index) const { return binding->mapSharedString(index); }
    };
    SharedStringMapper sharedStringMapper{this};

    // Bindings of one source to outputs written side by side may share `claims` (reset for the
    // source table), each under a claimant number of its own: a string is then translated
    // through the claims while its claimant is this binding or nobody, else through sstDest.
    void shareClaims(SharedStringClaims& claims, std::int32_t claimant) {
        claims_ = &claims;
        claimant_ = claimant;
    }

    std::shared_ptr<SourceWorkbook> src;
    std::unique_ptr<StyleMap> styleMap;
    double dateShift = 0; // 0, +1462 or -1462 days
    FormulaContext formulaCtx;
    // The translations made so far, by source index: the output index, unknownSlot, or inlineSlot
    // for one held in sstDestInline. Set up for the source table on first use.
    SharedStringSlots sstDest;
    std::unordered_map<std::int64_t, SSTRef> sstDestInline;
    static constexpr std::int32_t unknownSlot = SharedStringSlots::none;
    static constexpr std::int32_t inlineSlot = -2;
    std::shared_ptr<const SharedStringList> sstSource; // the source workbook's own table
    SSTBuilder& sst;                 // the output's table
    NameMap<std::string> tableRenames; // stays empty: renames travel in formulaCtx and tablePlan
    NameMap<std::string> tablePlan;    // case-insensitive source table name -> output table name

private:
    SSTRef translate(std::size_t at);

    SharedStringClaims* claims_ = nullptr;
    std::int32_t claimant_ = SharedStringClaims::nobody;
};

} // namespace Corvalen
