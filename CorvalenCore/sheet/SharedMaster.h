#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace Corvalen {

// The first cell of a shared-formula group: where it stands in the source part and the formula
// text the other cells of the group are moved from.
struct SharedMaster {
    std::int64_t row = 0;
    std::int64_t col = 0;
    std::string text; // without a leading "="

    friend bool operator==(const SharedMaster&, const SharedMaster&) = default;
};

// Masters by their si text, exactly as the part writes it.
using SharedMasters = std::unordered_map<std::string, SharedMaster>;

} // namespace Corvalen
