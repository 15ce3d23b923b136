#pragma once

#include "sheet/GridMap.h"
#include "sheet/NameTables.h"

#include <string>
#include <vector>

namespace Corvalen {

// What a formula rewrite applies. Sheet, table and name keys are
// UnicodeText::caseInsensitiveKey of the name; function names are upper case.
struct FormulaContext {
    NameMap<GridMap> gridMaps;            // per source sheet: how its rows and columns move
    NameMap<std::string> renames;         // source sheet to its new name, as it is to be written
    NameSet unavailable;                  // sheets whose cells will not exist in the result
    bool dropExternal = false;            // references into other workbooks are unconvertible
    NameMap<std::string> tableRenames;    // table to its new name
    NameSet droppedNames;                 // defined names that will not exist
    NameMap<std::string> nameRenames;     // defined name to its new name
    NameSet droppedTables;                // tables that will not exist
    std::vector<std::string> sourceSheetOrder; // the source workbook's sheets in order, for 3-D spans
    NameSet failFunctions;                // used when some sheet keeps only a subset of its rows
    // Whole-column and whole-row references of moving sheets are unconvertible: in a sheet that
    // gathers other rows beside the moved ones they would cover cells the source never had.
    bool wholeLinesFail = false;

    // sourceSheetOrder does not count: it only refines the unavailable test.
    bool isEmpty() const {
        return gridMaps.empty() && renames.empty() && unavailable.empty() && tableRenames.empty() &&
               droppedNames.empty() && nameRenames.empty() && droppedTables.empty() && failFunctions.empty() &&
               !dropExternal && !wholeLinesFail;
    }
};

} // namespace Corvalen
