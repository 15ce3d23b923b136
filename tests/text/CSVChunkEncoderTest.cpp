/*
 * Checks CSVChunkEncoder against the general encoder, CSV::encode. For each text encoding, one
 * encoder is fed a fixed series of texts. Each chunk's bytes must equal what encode makes of that
 * text alone, minus its byte-order mark. The replacement count must be added to the caller's
 * running total. A second test checks that the Windows-1252 and Mac Roman high-half tables agree
 * with their reverse lookups, and that scalars outside both tables map to -1.
 */
#include "text/CSVChunkEncoder.h"

#include "text/CSVEncoding.h"
#include "text/CodePages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Corvalen;

namespace {

// What the general encoder makes of the text, without its byte-order mark.
CSV::EncodedText expected(const std::string& utf8, TextEncoding encoding) {
    // Encodes the whole text the general way. The mark is then cut off so the result can be
    // compared with what a mid-stream chunk should hold.
    CSV::EncodedText encoded = CSV::encode(utf8, encoding);
    // Encoding an empty text yields only the mark, so this finds the mark for the encoding without
    // listing marks here. For encodings without a mark it is an empty string, and the erase below
    // removes nothing.
    const std::string mark = CSV::encode("", encoding).bytes;
    if (encoded.bytes.starts_with(mark)) encoded.bytes.erase(0, mark.size());
    return encoded;
}

} // namespace

TEST(CSVChunkEncoder, EncodesEveryChunkAsTheGeneralEncoderDoes) {
    const std::vector<std::string> texts = {
        "", "plain,ascii\r\n", "caf\xC3\xA9;na\xC3\xAFve\r\n", "\xE2\x82\xAC \xC5\x92\xC5\x93\xE2\x84\xA2",
        "cafe\xCC\x81", // a letter and a combining accent compose into one byte
        "x\xCC\x82",    // they do not compose: the whole character becomes one "?"
        "\xE4\xB8\xAD\xE6\x96\x87", "emoji \xF0\x9F\x98\x80!", "bad \xC3 byte \xFF\xFE end", "\xC2\x81\xC2\x9F\xC2\xA0\xC3\xBF",
        "\xEF\xA3\xBF apple", "\xC4\x80 not in most", std::string("nul\0byte", 8), "a\r\nb\nc\rd"};
    for (const TextEncoding encoding : allTextEncodings) {
        // One encoder serves every text of an encoding. Each chunk must still come out exactly as
        // if it had been encoded alone, so nothing an earlier text left behind may change a later
        // one.
        CSVChunkEncoder encoder(encoding);
        for (const std::string& text : texts) {
            // Starting at 3 rather than 0 shows that encode adds its count to the caller's total
            // instead of overwriting it. A text with one replacement must leave 4.
            std::size_t replaced = 3; // added to, never reset
            const std::string bytes(encoder.encode(text, replaced));
            const CSV::EncodedText want = expected(text, encoding);
            EXPECT_EQ(bytes, want.bytes) << rawValue(encoding) << ": " << text;
            EXPECT_EQ(replaced, 3 + want.replaced) << rawValue(encoding) << ": " << text;
        }
    }
}

TEST(CSVChunkEncoder, CodePageBytesRoundTripAndOtherScalarsHaveNone) {
    for (std::size_t i = 0; i < 128; ++i) {
        // Zero slots in the table are skipped. The scalar in each other slot i must map back to
        // byte 0x80 + i; slot 0, for example, gives 0x80.
        if (const char32_t w = CodePages::windows1252High[i]) {
            EXPECT_EQ(CodePages::windows1252Byte(w), static_cast<int>(0x80 + i));
        }
        if (const char32_t m = CodePages::macRomanHigh[i]) {
            EXPECT_EQ(CodePages::macRomanByte(m), static_cast<int>(0x80 + i));
        }
    }
    // Neither code page holds any of these, including 0x110000 past the Unicode range, so both
    // lookups must answer -1.
    for (const char32_t scalar : {U'\u0081', U'\u0100', U'\u4E2D', U'\uFFFF', U'\U0001F600', U'\U0010FFFF', char32_t{0x110000}}) {
        EXPECT_EQ(CodePages::windows1252Byte(scalar), -1);
        EXPECT_EQ(CodePages::macRomanByte(scalar), -1);
    }
    // Scalars below 0x80, zero among them, come back as their own value.
    EXPECT_EQ(CodePages::windows1252Byte(U'A'), 'A');
    EXPECT_EQ(CodePages::macRomanByte(0), 0);
}
