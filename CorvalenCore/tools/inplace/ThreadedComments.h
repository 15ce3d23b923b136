#pragma once

#include "sheet/GridMap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvalen {

struct MovedThreads {
    std::string bytes;
    std::int64_t threadsDropped = 0; // threads (first comments, not replies) on removed cells
};

// A threaded-comments part with every comment moved to its cell's new place, and the comments of
// removed cells (threads and their replies) left out. None when the part does not parse.
std::optional<MovedThreads> moveThreadedComments(std::string_view bytes, const GridMap& grid, const std::string& label);

} // namespace Corvalen
