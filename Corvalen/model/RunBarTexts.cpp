/*
 * Derives the run bar's folder line and its spoken progress from plain values, keeping no state
 * between calls.
 */
#include "model/RunBarTexts.h"

#include <cmath>

namespace Corvalen {

OutputPathLine outputPathLine(const std::optional<std::filesystem::path>& outputFolder,
                              const std::optional<std::filesystem::path>& unavailableOutput) {
    // A chosen folder wins over an unavailable one, and only the unavailable case is toned orange
    // and marked. With neither, the tooltip stays empty.
    if (outputFolder) return {outputFolder->string(), "secondary", outputFolder->string()};
    if (unavailableOutput)
        return {unavailableOutput->string() + " (not available)", "orange", unavailableOutput->string()};
    return {"No folder chosen", "secondary", {}};
}

int progressPercent(double fraction) {
    // Written as !(fraction > 0) so that NaN, which fails every comparison, lands on 0 instead of
    // reaching lround.
    if (!(fraction > 0)) return 0; // also NaN
    if (fraction >= 1) return 100;
    // 0.125 gives 12.5, which lround rounds away from zero to 13.
    return static_cast<int>(std::lround(fraction * 100));
}

std::string progressValueText(double fraction) { return std::to_string(progressPercent(fraction)) + " percent"; }

} // namespace Corvalen
