/*
 * Checks RawDeflate, the raw DEFLATE writer, by decoding its output with ISA-L's own inflater.
 * deflateInRuns drives process() with pieces of input and an output area of fixed size, the way a
 * streaming caller would, and the cases vary the level, the run length and the area size down to a
 * single byte. Other tests cover the empty stream, reset(), several sync-flushed streams followed
 * by a final one, and levels outside those the library offers.
 */
#include "platform/RawDeflate.h"

#include <gtest/gtest.h>
#include <isa-l.h>

#include <string>
#include <vector>

namespace Corvalen {
namespace {

// Inflates raw DEFLATE with ISA-L's own decoder, independent of the engine's reader.
std::string inflateRaw(const std::vector<std::uint8_t>& compressed, std::size_t expected) {
    inflate_state state;
    isal_inflate_init(&state);
    // ISAL_DEFLATE makes the decoder read bare DEFLATE with no zlib or gzip header or trailer.
    state.crc_flag = ISAL_DEFLATE;
    // The 16 spare bytes let surplus output reach the comparison instead of being cut off at
    // exactly the expected length.
    std::string out(expected + 16, '\0');
    state.next_in = const_cast<std::uint8_t*>(compressed.data());
    state.avail_in = static_cast<std::uint32_t>(compressed.size());
    state.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    state.avail_out = static_cast<std::uint32_t>(out.size());
    // The whole input and the whole output buffer are handed over at once, so one call must decode
    // the complete stream.
    EXPECT_EQ(isal_inflate(&state), ISAL_DECOMP_OK);
    EXPECT_EQ(state.block_state, ISAL_BLOCK_FINISH) << "the stream must end with its final block";
    // What remains in avail_out gives the number of bytes written.
    out.resize(out.size() - state.avail_out);
    return out;
}

// Compresses `input` in runs of `run` bytes into an output area of `area` bytes.
std::vector<std::uint8_t> deflateInRuns(RawDeflate& deflate, const std::string& input, std::size_t run,
                                        std::size_t area) {
    std::vector<std::uint8_t> out, buffer(area);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
    std::size_t offset = 0;
    bool ended = false;
    while (!ended) {
        // The last run may be shorter than the others, and for empty input n is 0 and that run
        // counts as last immediately.
        const std::size_t n = std::min(run, input.size() - offset);
        const bool last = offset + n == input.size();
        std::size_t used = 0;
        do {
            const auto step = deflate.process(bytes + offset + used, n - used, buffer.data(), area, last);
            EXPECT_NE(step.status, RawDeflate::Status::error);
            used += step.consumed;
            out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(step.produced));
            ended = step.status == RawDeflate::Status::end;
            // Moves on to the next run only when the input is used up and the area was not filled;
            // a full area may mean more output is still waiting, and the last run keeps going
            // until the status is end.
            if (!last && used == n && step.produced < area) break;
        } while (!ended);
        offset += n;
    }
    return out;
}

std::string sheetLikeText(std::size_t rows) {
    std::string text;
    for (std::size_t r = 1; r <= rows; ++r)
        text += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>" +
                std::to_string(r * 7919 % 1000) + "</v></c></row>";
    return text;
}

TEST(RawDeflate, RoundTripsAtEveryLevelWhateverTheRunAndAreaSizes) {
    const std::string input = sheetLikeText(20'000);
    struct Case { int level; std::size_t run; std::size_t area; };
    // Runs of 1 or 3 bytes and areas of 1 or 17 bytes force many calls for every piece of input.
    for (const Case c : {Case{0, input.size(), 262'144}, Case{1, input.size(), 262'144}, Case{1, 1, 262'144},
                         Case{1, 7'777, 1}, Case{2, 65'536, 4'096}, Case{3, 100'000, 262'144}, Case{3, 3, 17}}) {
        RawDeflate deflate(c.level);
        const auto compressed = deflateInRuns(deflate, input, c.run, c.area);
        EXPECT_EQ(inflateRaw(compressed, input.size()), input) << "level " << c.level << " run " << c.run;
        if (c.level > 0) {
            // Level 0 is left out of the size check, so only the compressing levels must get below
            // a quarter of the input.
            EXPECT_LT(compressed.size(), input.size() / 4);
        }
    }
}

TEST(RawDeflate, AnEmptyStreamIsOneFinalBlockAndResetStartsAFreshStream) {
    RawDeflate deflate;
    EXPECT_EQ(deflate.level(), RawDeflate::defaultLevel);
    const auto empty = deflateInRuns(deflate, "", 1, 1024);
    EXPECT_FALSE(empty.empty());
    // Even with no input the stream must hold a final block, and that block stays within 8 bytes.
    EXPECT_LE(empty.size(), 8u);
    EXPECT_EQ(inflateRaw(empty, 0), "");

    // After a finished stream, reset() lets the same object write a new, independent stream.
    deflate.reset();
    const std::string text = sheetLikeText(100);
    EXPECT_EQ(inflateRaw(deflateInRuns(deflate, text, 10, 1024), text.size()), text);
}

// Runs of separate streams, each but the last ended by a sync flush, decode as one stream.
TEST(RawDeflate, SyncFlushedStreamsFollowedByAnotherDecodeAsOne) {
    const std::string head = "<worksheet><sheetData>";
    const std::string body = sheetLikeText(5'000);
    const std::string tail = "</sheetData></worksheet>";
    // An area of 7 bytes makes every flush need several calls.
    for (const std::size_t area : {std::size_t{262'144}, std::size_t{7}}) {
        RawDeflate deflate;
        std::vector<std::uint8_t> out, buffer(area);
        auto syncFlushed = [&](const std::string& text) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
            for (std::size_t used = 0; used < text.size();) {
                const auto step = deflate.process(bytes + used, text.size() - used, buffer.data(), area, false);
                // With last set to false the status must stay ok and never reach end.
                ASSERT_EQ(step.status, RawDeflate::Status::ok);
                used += step.consumed;
                out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(step.produced));
            }
            RawDeflate::Step step;
            do {
                step = deflate.syncFlush(buffer.data(), area);
                ASSERT_EQ(step.status, RawDeflate::Status::ok);
                out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(step.produced));
            } while (step.produced == area);
            // Each segment is flushed and reset, and its bytes are simply appended, so the joined
            // output must still decode as one stream.
            deflate.reset();
        };
        syncFlushed(head);
        // An empty segment is flushed as well, and it must not break the joined stream.
        syncFlushed("");
        syncFlushed(body);
        // Only the tail is ended with a final block, which closes the joined stream.
        const auto last = deflateInRuns(deflate, tail, 5, area);
        out.insert(out.end(), last.begin(), last.end());
        EXPECT_EQ(inflateRaw(out, head.size() + body.size() + tail.size()), head + body + tail) << area;
    }
}

TEST(RawDeflate, RefusesALevelTheLibraryDoesNotOffer) {
    // Levels 0 to 3 are accepted above, while 4 and -1 must throw invalid_argument.
    EXPECT_THROW(RawDeflate(4), std::invalid_argument);
    EXPECT_THROW(RawDeflate(-1), std::invalid_argument);
}

} // namespace
} // namespace Corvalen
