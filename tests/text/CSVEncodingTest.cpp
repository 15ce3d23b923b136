/*
 * Tests the byte-level text layer that CSV reading and writing rest on. isValidUTF8 follows the
 * Unicode table of well-formed sequences. decodeToUTF8 and decodeToUTF8OrReject turn each
 * supported encoding into UTF-8 without its mark, differing only in how a rejection shows. encode
 * and appendEncoded go the other way, writing marks for whole files but not for appended chunks,
 * and counting characters an eight-bit set cannot hold. A round trip through every encoding and
 * the code-page lookup tables close the file.
 */
#include "text/CSVEncoding.h"
#include "text/CodePages.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using Corvalen::TextEncoding;
namespace CSV = Corvalen::CSV;

using Corvalen::TestSupport::bytes;

TEST(CSVEncoding, WellFormedUTF8FollowsTheUnicodeTable) {
    // Overlong forms, surrogates, values above U+10FFFF and stray continuation bytes are all
    // refused. The last three cases put a sequence cut short after plain ASCII, to show it is
    // still caught after a run of single-byte characters.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"plain ASCII text that is longer than one word", true},
        {"\xC2\x80\xDF\xBF", true},
        {"\xE0\xA0\x80\xED\x9F\xBF\xEF\xBF\xBF", true},
        {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true},
        {"\xC0\xAF", false},              // overlong
        {"\xC1\xBF", false},
        {"\xE0\x9F\xBF", false},          // overlong three-byte form
        {"\xED\xA0\x80", false},          // surrogate
        {"\xF4\x90\x80\x80", false},      // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\x80", false},                  // lone continuation
        {"abcdefgh\xE2\x82", false},      // cut off by the end
        {"abcdefgh\xE2\x82" "abc", false}, // cut off by ASCII
        {"\xC3" "A", false},
    };
    for (const auto& [data, valid] : cases) EXPECT_EQ(CSV::isValidUTF8(data), valid) << data;
}

TEST(CSVEncoding, DecodesEveryEncodingToUTF8WithoutItsMark) {
    struct Case {
        const char* name;
        std::string data;
        TextEncoding encoding;
        std::optional<std::string> text; // none: the decoder rejects the bytes
    };
    // utf8 passes ill-formed bytes through unchecked. utf8BOM drops three bytes whatever they are.
    // utf16LE drops either byte order's mark. The wide decoders reject odd lengths, unpaired
    // surrogates and scalars out of range. An undefined Windows-1252 byte falls back to its
    // Latin-1 scalar instead of being rejected.
    const std::vector<Case> cases = {
        {"utf8 drops its mark", "\xEF\xBB\xBF" "a,b", TextEncoding::utf8, "a,b"},
        {"utf8 passes ill-formed bytes on", "a\xFF", TextEncoding::utf8, "a\xFF"},
        {"utf8BOM drops three bytes whatever they are", "abcdef", TextEncoding::utf8BOM, "def"},
        {"utf8BOM of two bytes is empty", "ab", TextEncoding::utf8BOM, ""},
        {"utf16LE with its mark", bytes({0xFF, 0xFE, 'a', 0, 0xAC, 0x20}), TextEncoding::utf16LE, "a\xE2\x82\xAC"},
        {"utf16LE drops the other mark too", bytes({0xFE, 0xFF, 'a', 0}), TextEncoding::utf16LE, "a"},
        {"utf16BE with a surrogate pair", bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}), TextEncoding::utf16BE,
         "\xF0\x9F\x98\x80"},
        {"utf16BE without a mark", bytes({0, 'x', 0, 'y'}), TextEncoding::utf16BE, "xy"},
        {"utf16 with an odd byte count", bytes({'a', 0, 'b'}), TextEncoding::utf16LE, std::nullopt},
        {"utf16 with an unpaired high surrogate", bytes({0x3D, 0xD8, 'a', 0}), TextEncoding::utf16LE, std::nullopt},
        {"utf16 with a lone low surrogate", bytes({0x00, 0xDC}), TextEncoding::utf16LE, std::nullopt},
        {"utf16 ending in a high surrogate", bytes({0x3D, 0xD8}), TextEncoding::utf16LE, std::nullopt},
        {"utf32LE with its mark", bytes({0xFF, 0xFE, 0, 0, 0x00, 0xF6, 0x01, 0}), TextEncoding::utf32LE,
         "\xF0\x9F\x98\x80"},
        {"utf32BE with its mark", bytes({0, 0, 0xFE, 0xFF, 0, 0, 0, 'z'}), TextEncoding::utf32BE, "z"},
        {"utf32 above U+10FFFF", bytes({0, 0, 0x11, 0}), TextEncoding::utf32LE, std::nullopt},
        {"utf32 surrogate", bytes({0, 0, 0xD8, 0}), TextEncoding::utf32BE, std::nullopt},
        {"utf32 cut short", bytes({'a', 0, 0}), TextEncoding::utf32LE, std::nullopt},
        {"windows1252 curly quotes and euro", "\x93q\x94 \x80", TextEncoding::windows1252,
         "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC"},
        {"windows1252 falls back to Latin-1 on an undefined byte", "\x80\x81", TextEncoding::windows1252,
         "\xC2\x80\xC2\x81"},
        {"isoLatin1", "caf\xE9 \x80", TextEncoding::isoLatin1, "caf\xC3\xA9 \xC2\x80"},
        {"macRoman", "caf\x8E \xDB \xD2x\xD3", TextEncoding::macRoman,
         "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"},
        {"empty utf16", "", TextEncoding::utf16LE, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSV::decodeToUTF8OrReject(c.data, c.encoding), c.text) << c.name;
        // decodeToUTF8 turns a rejection into an empty string, so its result alone cannot tell
        // rejected bytes from an empty file. Callers that must tell them apart use
        // decodeToUTF8OrReject.
        EXPECT_EQ(CSV::decodeToUTF8(c.data, c.encoding), c.text.value_or("")) << c.name;
    }
}

TEST(CSVEncoding, EncodesWithMarksAndCountsWhatEightBitSetsCannotHold) {
    struct Case {
        const char* name;
        std::string text;
        TextEncoding encoding;
        std::string bytes;
        std::size_t replaced;
    };
    const std::vector<Case> cases = {
        {"utf8 is the text itself", "caf\xC3\xA9", TextEncoding::utf8, "caf\xC3\xA9", 0},
        {"utf8BOM", "a", TextEncoding::utf8BOM, "\xEF\xBB\xBF" "a", 0},
        {"utf16LE", "a\xE2\x82\xAC", TextEncoding::utf16LE, bytes({0xFF, 0xFE, 'a', 0, 0xAC, 0x20}), 0},
        {"utf16BE surrogate pair", "\xF0\x9F\x98\x80", TextEncoding::utf16BE, bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}), 0},
        {"utf32LE", "z", TextEncoding::utf32LE, bytes({0xFF, 0xFE, 0, 0, 'z', 0, 0, 0}), 0},
        {"utf32BE", "z", TextEncoding::utf32BE, bytes({0, 0, 0xFE, 0xFF, 0, 0, 0, 'z'}), 0},
        {"decomposed accent composes into windows1252", "cafe\xCC\x81", TextEncoding::windows1252, "caf\xE9", 0},
        {"windows1252 curly quotes and euro", "\xE2\x80\x9C\xE2\x82\xAC\xE2\x80\x9D", TextEncoding::windows1252,
         "\x93\x80\x94", 0},
        {"an emoji in isoLatin1 is one question mark", "a\xF0\x9F\x98\x80z", TextEncoding::isoLatin1, "a?z", 1},
        {"a flag of two scalars is one character", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA!", TextEncoding::windows1252, "?!", 1},
        {"a letter with an accent it cannot hold is one character", "x\xC3\xA9\xCC\xA3y", TextEncoding::isoLatin1, "x?y", 1},
        {"euro fits macRoman but not isoLatin1", "\xE2\x82\xAC", TextEncoding::macRoman, "\xDB", 0},
        {"euro in isoLatin1", "\xE2\x82\xAC\xE2\x82\xAC", TextEncoding::isoLatin1, "??", 2},
    };
    for (const Case& c : cases) {
        const CSV::EncodedText encoded = CSV::encode(c.text, c.encoding);
        EXPECT_EQ(encoded.bytes, c.bytes) << c.name;
        EXPECT_EQ(encoded.replaced, c.replaced) << c.name;
    }
}

TEST(CSVEncoding, EveryEncodingReadsBackWhatItWrote) {
    const std::string text = "Name;Stadt\r\n\"M\xC3\xBCller\";K\xC3\xB6ln \xE2\x82\xAC\n";
    for (TextEncoding e : Corvalen::allTextEncodings) {
        const CSV::EncodedText encoded = CSV::encode(text, e);
        // Every encoding except isoLatin1 must hold the whole text. isoLatin1 lacks only the euro.
        EXPECT_EQ(encoded.replaced, e == TextEncoding::isoLatin1 ? 1u : 0u) << rawValue(e);
        const std::string back = CSV::decodeToUTF8(encoded.bytes, e);
        // The four bytes cut are the three-byte euro and the final newline. Decoding gives back
        // the "?" that replaced the euro, followed by that newline.
        if (e == TextEncoding::isoLatin1) EXPECT_EQ(back, text.substr(0, text.size() - 4) + "?\n");
        else EXPECT_EQ(back, text) << rawValue(e);
    }
}

namespace {

// What the general encoder makes of the text, without its byte-order mark.
CSV::EncodedText expected(const std::string& utf8, TextEncoding encoding) {
    // Same rule as in the chunk-encoder test: encoding empty text yields exactly the mark, which
    // is cut from the front when present.
    CSV::EncodedText encoded = CSV::encode(utf8, encoding);
    const std::string mark = CSV::encode("", encoding).bytes;
    if (encoded.bytes.starts_with(mark)) encoded.bytes.erase(0, mark.size());
    return encoded;
}

} // namespace

TEST(CSVEncoding, AppendedChunksAreTheEncodedTextWithoutItsMark) {
    const std::vector<std::string> texts = {
        "", "plain,ascii\r\n", "caf\xC3\xA9;na\xC3\xAFve\r\n", "\xE2\x82\xAC \xC5\x92\xC5\x93\xE2\x84\xA2",
        "cafe\xCC\x81", // a letter and a combining accent compose into one byte
        "x\xCC\x82",    // they do not compose: the whole character becomes one "?"
        "\xE4\xB8\xAD\xE6\x96\x87", "emoji \xF0\x9F\x98\x80!", "bad \xC3 byte \xFF\xFE end", "\xC2\x81\xC2\x9F\xC2\xA0\xC3\xBF",
        "\xEF\xA3\xBF apple", "\xC4\x80 not in most", std::string("nul\0byte", 8), "a\r\nb\nc\rd"};
    for (const TextEncoding encoding : Corvalen::allTextEncodings) {
        for (const std::string& text : texts) {
            // The existing "before" must stay untouched in front, which shows appendEncoded
            // appends rather than replaces and never inserts a mark.
            std::string bytes = "before";
            // Unlike the chunk encoder's out-parameter, the count here is returned per call, so it
            // is compared without any running total.
            const std::size_t replaced = CSV::appendEncoded(bytes, text, encoding);
            const CSV::EncodedText want = expected(text, encoding);
            EXPECT_EQ(bytes, "before" + want.bytes) << rawValue(encoding) << ": " << text;
            EXPECT_EQ(replaced, want.replaced) << rawValue(encoding) << ": " << text;
        }
    }
}

TEST(CSVEncoding, CodePageBytesRoundTripAndOtherScalarsHaveNone) {
    for (std::size_t i = 0; i < 128; ++i) {
        // Each nonzero slot i of the high-half tables must map back to byte 0x80 + i.
        if (const char32_t w = Corvalen::CodePages::windows1252High[i]) {
            EXPECT_EQ(Corvalen::CodePages::windows1252Byte(w), static_cast<int>(0x80 + i));
        }
        if (const char32_t m = Corvalen::CodePages::macRomanHigh[i]) {
            EXPECT_EQ(Corvalen::CodePages::macRomanByte(m), static_cast<int>(0x80 + i));
        }
    }
    // Scalars in neither table, 0x110000 included, must give -1 from both lookups.
    for (const char32_t scalar : {U'\u0081', U'\u0100', U'\u4E2D', U'\uFFFF', U'\U0001F600', U'\U0010FFFF', char32_t{0x110000}}) {
        EXPECT_EQ(Corvalen::CodePages::windows1252Byte(scalar), -1);
        EXPECT_EQ(Corvalen::CodePages::macRomanByte(scalar), -1);
    }
    EXPECT_EQ(Corvalen::CodePages::windows1252Byte(U'A'), 'A');
    EXPECT_EQ(Corvalen::CodePages::macRomanByte(0), 0);
}
