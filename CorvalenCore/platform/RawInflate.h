#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct inflate_state;

namespace Corvalen {

// A streaming raw DEFLATE (RFC 1951, no header or trailer) decoder over ISA-L. The state is
// allocated once with the object; `process` works on caller-owned buffers and allocates nothing,
// and `reset` makes the object ready for the next stream.
class RawInflate {
public:
    enum class Status { ok, end, error };

    RawInflate();
    ~RawInflate();
    RawInflate(const RawInflate&) = delete;
    RawInflate& operator=(const RawInflate&) = delete;

    // Starts a new stream, forgetting any input and output of the previous one.
    void reset();

    // Decodes from [in, in + inCount) into [out, out + outCount). On return `inCount` holds the
    // input not yet consumed and `outCount` the output space left. `finish` says no more input
    // follows; the decoder needs no such hint, so it only documents the caller's intent.
    Status process(const std::uint8_t*& in, std::size_t& inCount, std::uint8_t*& out,
                   std::size_t& outCount, bool finish);

private:
    std::unique_ptr<inflate_state> state_;
};

} // namespace Corvalen
