/*
 * Tests RawInflate, the streaming raw DEFLATE reader, on input compressed by Testing::deflateRaw.
 * inflateInPieces hands the compressed bytes over in pieces of fixed size and collects output
 * through a window of fixed size. It returns on any status other than ok, on a stall, or when a
 * guard count runs out. The tests check round trips across very different splits, reuse after
 * reset(), damaged input, and a stream cut short.
 */
#include "platform/RawInflate.h"

#include "support/RawZipBuilder.h"

#include <gtest/gtest.h>

#include <string>

using Corvalen::RawInflate;

namespace {

// Feeds `compressed` in pieces of `inPiece` bytes into output windows of `outPiece` bytes.
RawInflate::Status inflateInPieces(RawInflate& inflater, const std::string& compressed, std::size_t inPiece,
                                   std::size_t outPiece, std::string& out) {
    std::string window(outPiece, '\0');
    std::size_t offset = 0;
    const std::uint8_t* pending = nullptr;
    std::size_t pendingCount = 0;
    for (int guard = 0; guard < 10'000'000; ++guard) {
        // A new piece is taken only when the previous one has been used up, since process()
        // updates the pending pointer, the count and the space in place.
        if (pendingCount == 0 && offset < compressed.size()) {
            pendingCount = std::min(inPiece, compressed.size() - offset);
            pending = reinterpret_cast<const std::uint8_t*>(compressed.data()) + offset;
            offset += pendingCount;
        }
        auto* o = reinterpret_cast<std::uint8_t*>(window.data());
        std::size_t space = outPiece;
        // The last flag turns true once the final piece has been handed over.
        const auto status = inflater.process(pending, pendingCount, o, space, offset == compressed.size());
        out.append(window.data(), outPiece - space);
        if (status != RawInflate::Status::ok) return status;
        // Producing no output with no input left means the decoder is waiting for more, and that
        // is reported as ok.
        if (space == outPiece && pendingCount == 0 && offset == compressed.size()) return status; // stalled
    }
    // Reaching the guard without an end is reported as an error.
    return RawInflate::Status::error;
}

} // namespace

TEST(RawInflate, DecodesAcrossAnySplitOfInputAndOutputAndIsReusable) {
    std::string text;
    for (int i = 0; i < 20'000; ++i) text += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i * 31) + "</v></c>";
    const std::string compressed = Corvalen::Testing::deflateRaw(text);
    RawInflate inflater;
    // The splits range from 1 byte in and 7 out up to a window larger than the whole text.
    for (auto [inPiece, outPiece] : {std::pair<std::size_t, std::size_t>{1, 7}, {65'536, 262'144}, {3, 1'000'000}}) {
        // Resetting before each split shows that one inflater can decode several streams.
        inflater.reset();
        std::string out;
        EXPECT_EQ(inflateInPieces(inflater, compressed, inPiece, outPiece, out), RawInflate::Status::end);
        EXPECT_EQ(out, text) << inPiece << "/" << outPiece;
    }
}

TEST(RawInflate, ReportsDamageAndUnfinishedStreams) {
    RawInflate inflater;
    std::string out;
    // Sixty-four 0xFF bytes are not a valid stream, so the decoder must report error.
    EXPECT_EQ(inflateInPieces(inflater, std::string(64, '\xFF'), 64, 4096, out), RawInflate::Status::error);

    inflater.reset();
    out.clear();
    const std::string compressed = Corvalen::Testing::deflateRaw(std::string(100'000, 'x') + "tail");
    // Cut before the final block: the decoder keeps asking for more, never claiming the end.
    EXPECT_EQ(inflateInPieces(inflater, compressed.substr(0, compressed.size() - 2), 16, 4096, out),
              RawInflate::Status::ok);
}
