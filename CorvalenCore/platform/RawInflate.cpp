#include "platform/RawInflate.h"

#include <algorithm>
#include <isa-l.h>
#include <limits>

namespace Corvalen {

RawInflate::RawInflate() : state_(std::make_unique<inflate_state>()) { reset(); }

RawInflate::~RawInflate() = default;

void RawInflate::reset() {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_DEFLATE; // raw DEFLATE: no wrapper, no checksum
}

RawInflate::Status RawInflate::process(const std::uint8_t*& in, std::size_t& inCount, std::uint8_t*& out,
                                       std::size_t& outCount, bool /*finish*/) {
    constexpr std::size_t maxStep = std::numeric_limits<std::uint32_t>::max();
    inflate_state& s = *state_;
    // ISA-L counts in 32 bits; larger buffers are offered a piece at a time.
    const auto inStep = static_cast<std::uint32_t>(std::min(inCount, maxStep));
    const auto outStep = static_cast<std::uint32_t>(std::min(outCount, maxStep));
    s.next_in = const_cast<std::uint8_t*>(in); // ISA-L does not write its input
    s.avail_in = inStep;
    s.next_out = out;
    s.avail_out = outStep;
    const int result = isal_inflate(&s);
    const std::size_t consumed = inStep - s.avail_in;
    const std::size_t produced = outStep - s.avail_out;
    in += consumed;
    inCount -= consumed;
    out += produced;
    outCount -= produced;
    if (result < 0) return Status::error;
    if (s.block_state == ISAL_BLOCK_FINISH) return Status::end;
    return Status::ok;
}

} // namespace Corvalen
