/*
 * Maps the Split panel's settings to engine options, clamping out-of-range numbers instead of
 * rejecting them.
 */
#include "model/SplitSettings.h"

#include <algorithm>

namespace Corvalen {

std::optional<SplitRowsOptions> rowsOptions(const SplitSettings& settings) {
    std::optional<SplitRowsOptions> options;
    switch (settings.mode) {
    case SplitMode::bySheet: return std::nullopt;
    case SplitMode::byColumn:
        // A column of 0 or below means none is chosen, so no options are returned.
        if (settings.column <= 0) return std::nullopt;
        options.emplace(SplitRowsOptions::Mode::byColumn(settings.column));
        break;
    case SplitMode::everyRows:
        // Fewer than one row per file becomes 1, so 0 or -5 both give files of one row.
        options.emplace(SplitRowsOptions::Mode::everyRows(std::max<std::int64_t>(settings.rowsPerFile, 1)));
        break;
    }
    // The shared fields are set after the switch. options is engaged here because the only case
    // that leaves it empty has already returned.
    options->headerRows = std::max<std::int64_t>(settings.headerRows, 0);
    options->sheet = settings.sheet;
    options->blankLabel = "(blank)";
    options->maxGroups = std::max<std::int64_t>(settings.maxGroups, 1);
    return options;
}

} // namespace Corvalen
