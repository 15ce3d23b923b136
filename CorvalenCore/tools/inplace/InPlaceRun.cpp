#include "tools/inplace/InPlaceRewriter.h"

#include "base/CorvalenError.h"

namespace Corvalen {

struct InPlaceRewriter::Run {};

void InPlaceRewriter::run(SheetPlans) { throw CorvalenError::unsupported("The in-place rewrite is not built yet."); }

std::vector<TableRange> InPlaceRewriter::readTables(const SourceWorkbook&, const SheetRef&) { return {}; }

void InPlaceRewriter::sheetNotes(const SheetTransformStats&, const std::string&) {}

} // namespace Corvalen
