#pragma once
// The Split tool's settings and the engine options they map to.
#include "model/Tool.h"
#include "tools/splitrows/SplitRowsOptions.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Corvalen {

struct SplitSettings {
    SplitMode mode = SplitMode::bySheet;
    std::optional<std::string> sheet; // none: the first visible sheet of each file
    std::int64_t column = 0;          // 0: none chosen
    std::int64_t rowsPerFile = 1000;
    std::int64_t headerRows = 1;
    std::int64_t maxGroups = 500;

    friend bool operator==(const SplitSettings&, const SplitSettings&) = default;
};

// None for split per sheet (which takes no options) and for a split by column with no column.
std::optional<SplitRowsOptions> rowsOptions(const SplitSettings& settings);

} // namespace Corvalen
