#pragma once

#include "output/ReportNote.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Corvalen {

// The counters of a sheet transform that become summary notes.
struct SummaryCounters {
    std::int64_t formulasToValues = 0;
    std::int64_t mergesDropped = 0;
    std::int64_t validationsDropped = 0;
    std::int64_t conditionalFormatsDropped = 0;
    std::int64_t hyperlinksDropped = 0;
    std::int64_t cfRulesDropped = 0;
};

namespace TransformNotes {

using SummaryNote = std::pair<ReportNote::Severity, std::string>;

// One note per counter above 0, in the order of the fields. With `acrossFiles` the counts are
// maxima over several output files: "Up to n ... in a single file", in the plural.
std::vector<SummaryNote> summaryNotes(const SummaryCounters& counters, bool acrossFiles);

} // namespace TransformNotes

// The summary notes of a sheet transform's statistics (any type with the six counters).
template <class Stats>
std::vector<TransformNotes::SummaryNote> statsSummaryNotes(const Stats& stats, bool acrossFiles) {
    return TransformNotes::summaryNotes({stats.formulasToValues, stats.mergesDropped, stats.validationsDropped,
                                         stats.conditionalFormatsDropped, stats.hyperlinksDropped,
                                         stats.cfRulesDropped},
                                        acrossFiles);
}

} // namespace Corvalen
