#pragma once

#include "package/XElement.h"
#include "sheet/FormulaContext.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen::PartRewriters {

// A chart part rewritten for its new workbook.
struct ChartRewrite {
    std::string bytes;
    std::int64_t convertedReferences = 0; // data references replaced by the values they last showed
    bool pivotLinksRemoved = false;

    friend bool operator==(const ChartRewrite&, const ChartRewrite&) = default;
};

// Of `sheetNames` only the first is used: the sheet a chart formula is read on (none: the empty name).
// Every formula is rewritten with FormulaRewriter::rewrite(text, sheet, context, 0, 0, true).

// Strips pivot links (when asked), rewrites the data references and the extension formulas, puts
// the tree into schema order and writes it. None when the part does not parse, when what it would
// write is not well-formed XML (a damaged part the lenient reader let through), or when a
// multi-level category reference cannot be rewritten. `label` names the part in parse errors.
std::optional<ChartRewrite> rewriteChartPart(std::string_view bytes, const std::vector<std::string>& sheetNames,
                                             const FormulaContext& context, bool stripPivot,
                                             const std::string& label);

// Removes pivotSource, pivotFmts, pivotOptions and extension entries holding pivotOptions in the
// subtree, then extension lists left without entries. Sets `removed` when pivot linkage went.
void stripPivotLinks(XElement& element, bool& removed);

// Rewrites the formula of every numRef, strRef and multiLvlStrRef below `element` (`parent` is its
// parent, none for the root). A numRef or strRef that cannot be rewritten becomes the values of
// its cache and counts one in `converted`; a multiLvlStrRef that cannot sets `unusable`.
void rewriteChartFormulas(XElement& element, const XElement* parent, const std::vector<std::string>& sheetNames,
                          const FormulaContext& context, std::int64_t& converted, bool& unusable);

// Rewrites the formulas inside the extension entries below `element`, removes every entry holding
// one that cannot be rewritten, and every extension list left empty.
void rewriteChartExtensions(XElement& element, const std::vector<std::string>& sheetNames,
                            const FormulaContext& context);

// Rewrites the f elements below `element` (an extension entry or one of its descendants) other
// than those of data references, which rewriteChartFormulas owns; sets `unconvertible` when one
// cannot be rewritten.
void rewriteExtensionFormulas(XElement& element, const std::vector<std::string>& sheetNames,
                              const FormulaContext& context, bool& unconvertible);

} // namespace Corvalen::PartRewriters
