#pragma once

#include "sheet/FormulaContext.h"
#include "sheet/NameTables.h"
#include "workbook/SSTBuilder.h"
#include "workbook/SharedStrings.h"
#include "workbook/StyleMap.h"

#include <cstdint>
#include <memory>
#include <string>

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

    std::shared_ptr<SourceWorkbook> src;
    std::unique_ptr<StyleMap> styleMap;
    double dateShift = 0; // 0, +1462 or -1462 days
    FormulaContext formulaCtx;
    SharedStringList sstSource;
    SSTBuilder& sst;                 // the output's table
    NameMap<std::string> tableRenames; // stays empty: renames travel in formulaCtx and tablePlan
    NameMap<std::string> tablePlan;    // case-insensitive source table name -> output table name
};

} // namespace Corvalen
