/*
 * Wraps ISA-L's deflate in a stream object whose level buffer size follows from the level. reset
 * reinitialises the stream and reapplies the raw mode, the level and the buffer. process feeds
 * input in 32-bit slices. syncFlush switches the flush mode for one call and then restores it, so
 * later process calls go on buffering.
 */
#include "platform/RawDeflate.h"

#include <isa-l.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Corvalen {

namespace {

std::uint32_t levelBufferSize(int level) {
    switch (level) {
    // Level 0 gets no level buffer: the constructor leaves levelBuffer_ null, and reset passes a
    // size of 0.
    case 0: return 0;
    case 1: return ISAL_DEF_LVL1_DEFAULT;
    case 2: return ISAL_DEF_LVL2_DEFAULT;
    case 3: return ISAL_DEF_LVL3_DEFAULT;
    default: throw std::invalid_argument("ISA-L has no such deflate level");
    }
}

// ISA-L counts in 32 bits; larger runs are handed over in slices.
constexpr std::size_t maxSlice = std::numeric_limits<std::uint32_t>::max();

} // namespace

RawDeflate::RawDeflate(int level)
    : level_(level), stream_(std::make_unique<isal_zstream>()), levelBufferSize_(levelBufferSize(level)) {
    if (levelBufferSize_ > 0) levelBuffer_ = std::make_unique<std::uint8_t[]>(levelBufferSize_);
    // reset writes the settings after isal_deflate_init, so a new object and a reused one start in
    // the same state.
    reset();
}

RawDeflate::~RawDeflate() = default;

void RawDeflate::reset() {
    isal_deflate_init(stream_.get());
    stream_->gzip_flag = IGZIP_DEFLATE;
    stream_->level = static_cast<std::uint32_t>(level_);
    stream_->level_buf = levelBuffer_.get();
    stream_->level_buf_size = levelBufferSize_;
    stream_->flush = NO_FLUSH;
    stream_->end_of_stream = 0;
}

RawDeflate::Step RawDeflate::process(const std::uint8_t* input, std::size_t inputCount,
                                     std::uint8_t* output, std::size_t outputCount, bool finish) {
    isal_zstream& s = *stream_;
    Step step;
    // Once the stream has ended, each call returns end without touching either buffer until reset.
    if (s.internal_state.state == ZSTATE_END) {
        step.status = Status::end;
        return step;
    }
    // Output is capped at one slice per call, so a larger buffer needs further calls for the rest.
    const std::size_t outSlice = std::min(outputCount, maxSlice);
    s.next_out = output;
    s.avail_out = static_cast<std::uint32_t>(outSlice);
    do {
        // Example: 5 GiB of input is cut into slices of 4294967295 and 1073741825 bytes, and
        // end_of_stream is set only on the second.
        const std::size_t inSlice = std::min(inputCount - step.consumed, maxSlice);
        s.next_in = const_cast<std::uint8_t*>(input + step.consumed);
        s.avail_in = static_cast<std::uint32_t>(inSlice);
        // The stream may end only with the last slice of the last input.
        s.end_of_stream = finish && step.consumed + inSlice == inputCount ? 1 : 0;
        if (isal_deflate(&s) != COMP_OK) {
            step.status = Status::error;
            break;
        }
        step.consumed += inSlice - s.avail_in;
        if (s.internal_state.state == ZSTATE_END) {
            step.status = Status::end;
            break;
        }
    } while (s.avail_in == 0 && s.avail_out > 0 && step.consumed < inputCount);
    step.produced = outSlice - s.avail_out;
    return step;
}

RawDeflate::Step RawDeflate::syncFlush(std::uint8_t* output, std::size_t outputCount) {
    isal_zstream& s = *stream_;
    Step step;
    const std::size_t outSlice = std::min(outputCount, maxSlice);
    s.next_in = nullptr;
    s.avail_in = 0;
    s.end_of_stream = 0;
    s.next_out = output;
    s.avail_out = static_cast<std::uint32_t>(outSlice);
    s.flush = SYNC_FLUSH;
    if (isal_deflate(&s) != COMP_OK) step.status = Status::error;
    // Restoring NO_FLUSH keeps the next process call from flushing.
    s.flush = NO_FLUSH;
    step.produced = outSlice - s.avail_out;
    return step;
}

} // namespace Corvalen
