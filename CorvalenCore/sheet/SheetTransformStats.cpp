/*
 * Folds another transform's counts into this one by taking maxima rather than sums, so two equal
 * counts give that count and not twice it.
 */
#include "sheet/SheetTransformStats.h"

#include <algorithm>

namespace Corvalen {

void SheetTransformStats::merge(const SheetTransformStats& other) {
    formulasToValues = std::max(formulasToValues, other.formulasToValues);
    mergesDropped = std::max(mergesDropped, other.mergesDropped);
    validationsDropped = std::max(validationsDropped, other.validationsDropped);
    conditionalFormatsDropped = std::max(conditionalFormatsDropped, other.conditionalFormatsDropped);
    hyperlinksDropped = std::max(hyperlinksDropped, other.hyperlinksDropped);
    cfRulesDropped = std::max(cfRulesDropped, other.cfRulesDropped);
}

} // namespace Corvalen
