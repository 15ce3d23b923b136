#pragma once

#include "base/CorvalenError.h"
#include "platform/RawDeflate.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Corvalen {

// How a run of bytes leaves the encoder: as far as the encoder likes, the rest kept back for
// later runs (`open`); all of it, ending on a byte boundary with the stream left open, so that
// the blocks of another stream may follow (`aligned`); or with the final block (`last`).
enum class DeflateEnding : std::uint8_t { open, aligned, last };

// Deflates `text` through `area`, handing each piece of output to `out(bytes, count)`. Throws
// cannotWrite ("compression failed") when the encoder fails or stops making progress.
template <class Out>
void deflateRun(RawDeflate& deflate, std::string_view text, DeflateEnding ending, std::uint8_t* area,
                std::size_t areaSize, Out&& out) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const bool last = ending == DeflateEnding::last;
    for (std::size_t used = 0;;) {
        const RawDeflate::Step step = deflate.process(bytes + used, text.size() - used, area, areaSize, last);
        used += step.consumed;
        if (step.produced > 0) out(area, step.produced);
        if (step.status == RawDeflate::Status::end) return;
        if (step.status == RawDeflate::Status::error ||
            (step.consumed == 0 && step.produced == 0 && (used < text.size() || last)))
            throw CorvalenError::cannotWrite("compression failed");
        if (!last && used == text.size() && step.produced < areaSize) break;
    }
    if (ending != DeflateEnding::aligned) return;
    for (;;) {
        const RawDeflate::Step step = deflate.syncFlush(area, areaSize);
        if (step.status == RawDeflate::Status::error) throw CorvalenError::cannotWrite("compression failed");
        if (step.produced > 0) out(area, step.produced);
        if (step.produced < areaSize) return;
    }
}

} // namespace Corvalen
