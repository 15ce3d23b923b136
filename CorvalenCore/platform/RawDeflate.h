#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct isal_zstream;

namespace Corvalen {

// A streaming raw DEFLATE (RFC 1951) encoder over ISA-L. The stream state and the level buffer
// are allocated once, in the constructor, and reused by `reset`; `process` works in the caller's
// buffers and allocates nothing.
class RawDeflate {
public:
    // The level every package is written with (ISA-L offers 0 to 3).
    static constexpr int defaultLevel = 1;

    enum class Status : std::uint8_t { ok, end, error };

    struct Step {
        Status status = Status::ok;
        std::size_t consumed = 0; // input bytes taken
        std::size_t produced = 0; // output bytes written
    };

    // Throws std::bad_alloc when the state cannot be allocated and std::invalid_argument for a
    // level ISA-L does not offer.
    explicit RawDeflate(int level = defaultLevel);
    ~RawDeflate();
    RawDeflate(const RawDeflate&) = delete;
    RawDeflate& operator=(const RawDeflate&) = delete;

    // Starts a new stream, keeping the buffers.
    void reset();

    // Compresses from `input` into `output` until the input is used or the output is full. With
    // `finish`, the input is the last and the stream is ended; `end` comes once its final block
    // is complete. Without `finish`, the encoder may keep input back for later calls.
    Step process(const std::uint8_t* input, std::size_t inputCount, std::uint8_t* output,
                 std::size_t outputCount, bool finish);

    // Compresses what the encoder still holds and ends its output on a byte boundary with an empty
    // stored block, without a final block (zlib's sync flush): the bytes so far can be followed by
    // the blocks of another stream. Complete once a call leaves room in `output`.
    Step syncFlush(std::uint8_t* output, std::size_t outputCount);

    int level() const { return level_; }

private:
    int level_;
    std::unique_ptr<isal_zstream> stream_;
    std::unique_ptr<std::uint8_t[]> levelBuffer_;
    std::uint32_t levelBufferSize_ = 0;
};

} // namespace Corvalen
