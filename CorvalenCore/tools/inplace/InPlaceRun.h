#pragma once

#include "tools/inplace/InPlaceRewriter.h"
#include "workbook/StyleMap.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace Corvalen {

// The working tables of one rewrite. Part names are keyed without regard to case: a package
// holds one part per name, whatever the case of its letters.
struct InPlaceRewriter::Run {
    struct Owner {
        GridMap grid;
        std::string sheet;
        bool planned = false; // the caller planned the sheet (not one the rewriter streams itself)
    };

    SheetPlans plans;
    std::set<std::string> callerPlanned; // sheet names the caller planned
    FormulaContext ctx;
    std::unordered_map<std::string, SheetRef> sheetsByPart; // by the key of the sheet's entry name
    std::unordered_map<std::string, Owner> owners;          // by the key of the related part's name
    std::optional<std::string> droppedCalcChain;            // the entry name of a dropped chain
    std::unique_ptr<StyleMap> styleMap;
    std::unordered_set<std::string> written;  // keys of the names written or reserved so far
    std::unordered_set<std::string> leftOut;  // keys of the entries the run writes itself or drops
    std::unordered_set<std::string> hasLegacyComments; // sheets that hold a comments part
    std::unordered_set<std::string> threadedParts;     // keys of threaded-comments parts
    std::int64_t tablesSeen = 0;
    std::string sharedStringsName; // the names the workbook-wide parts are written under
    std::string stylesName;
    std::string workbookName;

    bool cellsMove() const { return !ctx.gridMaps.empty(); }
};

namespace InPlace {

inline constexpr std::uint64_t wholePartLimit = std::uint64_t{256} << 20;
inline constexpr std::uint64_t sheetPartLimit = std::uint64_t{2} << 30;

// The key under which part names are compared.
std::string partKey(std::string_view name);

} // namespace InPlace

} // namespace Corvalen
