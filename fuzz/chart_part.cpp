// A chart part rewritten from any bytes: no crash, and what comes out is well-formed XML, read by
// the strict check, that the normaliser finds already in order.

#include "output/ChartParts.h"
#include "output/ChartSchemaOrder.h"
#include "package/XElement.h"
#include "package/XMLWellFormed.h"
#include "base/CorvalenError.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace Corvalen;

const FormulaContext& fixedContext() {
    // Built on the first call as a function-local static and shared by every input, so each input
    // meets the same context.
    static const FormulaContext context = [] {
        FormulaContext c;
        c.renames["data"] = "Data (2)";
        c.unavailable.insert("gone");
        c.gridMaps["rows"] = GridMap{AxisMap::deleted({3, 4, 5}), AxisMap::identity()};
        return c;
    }();
    return context;
}

void checkReadsBack(const std::string& bytes) {
    // A well-formedness fault aborts. A chartSpace root for which normalizePart still returns
    // something aborts too, as does any CorvalenError from parsing.
    if (XML::wellFormednessFault(bytes)) std::abort();
    try {
        const XElement root = XElement::parse(bytes, "out: chart");
        if (root.localName() == "chartSpace" && ChartSchema::normalizePart(bytes)) std::abort();
    } catch (const CorvalenError&) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // size % 2 and size % 3 choose the sheet list and the flag, so inputs cover every pairing:
    // size 7 gives "Rows" and true, size 6 gives "" and false.
    const std::vector<std::string> sheets{size % 2 ? "Rows" : ""};
    if (const auto result = PartRewriters::rewriteChartPart(bytes, sheets, fixedContext(), size % 3 != 0, "in: chart")) {
        if (result->convertedReferences < 0) std::abort();
        checkReadsBack(result->bytes);
    }
    if (const auto normalized = ChartSchema::normalizePart(bytes)) checkReadsBack(*normalized);
    return 0;
}
