#pragma once

#include "tools/copying/HeaderDetection.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Corvalen {

// The output data columns of a stack: header columns of all sheets matched by their text.
struct ColumnUnion {
    std::vector<std::string> keys;  // one matching key per output column, in output order
    std::vector<std::string> names; // the header text written for each column
    // One map per header, in input order: source column -> 1-based output position.
    std::vector<std::map<std::int64_t, std::int64_t>> perSource;

    friend bool operator==(const ColumnUnion&, const ColumnUnion&) = default;
};

// Columns match when their texts do after trimming, collapsing inner spaces and lower-casing; the
// n-th repeat of one text within a header matches only the n-th repeat in another. Columns come in
// first-seen order. Never fails.
ColumnUnion unionColumns(const std::vector<HeaderInfo>& headers);

} // namespace Corvalen
