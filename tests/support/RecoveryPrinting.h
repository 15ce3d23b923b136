/*
 * Lets GoogleTest print a Recovery in failure messages as {removed: [..], partials: n, failed:
 * [..], unreachable: [..]}.
 */
#pragma once

#include "output/RunJournal.h"

#include <ostream>

namespace Corvalen::RunJournal {

// A recovery as a failed expectation shows it.
inline void PrintTo(const Recovery& recovery, std::ostream* out) {
    const auto list = [&](const std::vector<std::string>& items) {
        *out << "[";
        // Each name is quoted as it is, with ", " before every name but the first.
        for (std::size_t i = 0; i < items.size(); ++i) *out << (i ? ", \"" : "\"") << items[i] << "\"";
        *out << "]";
    };
    *out << "{removed: ";
    list(recovery.removed);
    *out << ", partials: " << recovery.partials << ", failed: ";
    list(recovery.failed);
    *out << ", unreachable: ";
    list(recovery.unreachable);
    *out << "}";
}

} // namespace Corvalen::RunJournal
