/*
 * Encodes successive UTF-8 chunks into one output encoding. Common cases take a single pass, and
 * every other chunk falls back to CSV::encode. encode picks the route for each chunk: ASCII or
 * valid UTF-8 may be returned as the caller's own view, 8-bit and wide targets are written into
 * the reused out_ buffer, and the fallback's leading byte-order mark is cut off. That mark is kept
 * in mark_, found once by encoding an empty string. A view into out_ is overwritten by the next
 * call.
 */
#include "text/CSVChunkEncoder.h"

#include "platform/UnicodeText.h"
#include "text/CSVEncoding.h"
#include "text/CodePages.h"

#include <cstdint>
#include <cstring>

namespace Corvalen {

namespace {

// Tests eight bytes per step. Any byte with its top bit set hits the 0x80 mask in the word, and
// memcpy reads the word without needing alignment. A tail of fewer than eight bytes is checked one
// byte at a time.
bool isASCII(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; n > 0; ++p, --n)
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

// One scalar of well-formed UTF-8 at text[i]; i moves past it.
inline char32_t nextScalar(const unsigned char* text, std::size_t& i) {
    const unsigned char c = text[i];
    if (c < 0x80) {
        ++i;
        return c;
    }
    char32_t scalar;
    std::size_t len;
    // The lead byte gives the sequence length and its payload bits. Continuation bytes are not
    // checked, so the input must already be well-formed. Example: C3 A9 gives (0x03 << 6) | 0x29 =
    // U+00E9.
    if (c < 0xE0) { scalar = c & 0x1F; len = 2; }
    else if (c < 0xF0) { scalar = c & 0x0F; len = 3; }
    else { scalar = c & 0x07; len = 4; }
    for (std::size_t k = 1; k < len; ++k) scalar = (scalar << 6) | (text[i + k] & 0x3F);
    i += len;
    return scalar;
}

// Gives the scalar's byte in the code page, or a negative value when the page has none. Any
// encoding not listed here is treated as Latin-1.
int byteInCodePage(TextEncoding encoding, char32_t scalar) {
    switch (encoding) {
    case TextEncoding::windows1252: return CodePages::windows1252Byte(scalar);
    case TextEncoding::macRoman: return CodePages::macRomanByte(scalar);
    default: return CodePages::isoLatin1Byte(scalar);
    }
}

} // namespace

// Encoding an empty string yields the encoding's byte-order mark alone, or nothing for encodings
// without one.
CSVChunkEncoder::CSVChunkEncoder(TextEncoding encoding) : encoding_(encoding), mark_(CSV::encode("", encoding).bytes) {}

std::string_view CSVChunkEncoder::encode(std::string_view utf8, std::size_t& replaced) {
    switch (encoding_) {
    case TextEncoding::utf8:
    case TextEncoding::utf8BOM:
        // The general encoder repairs UTF-8; chunks of well-formed text pass as they are.
        if (isASCII(utf8) || UnicodeText::isValidUTF8(utf8)) return utf8;
        break;
    case TextEncoding::windows1252:
    case TextEncoding::isoLatin1:
    case TextEncoding::macRoman:
        // Plain ASCII is the same in every one of these code pages.
        if (isASCII(utf8)) return utf8;
        // Text that is already composed and fits whole is what the general encoder makes in its
        // first pass too.
        if (UnicodeText::isTextKey(utf8) && encodeEightBit(utf8)) return out_;
        break;
    case TextEncoding::utf16LE:
    case TextEncoding::utf16BE:
    case TextEncoding::utf32LE:
    case TextEncoding::utf32BE:
        if (isASCII(utf8) || UnicodeText::isValidUTF8(utf8)) {
            encodeWide(utf8);
            return out_;
        }
        break;
    }
    CSV::EncodedText encoded = CSV::encode(utf8, encoding_);
    replaced += encoded.replaced;
    out_ = std::move(encoded.bytes);
    std::string_view bytes = out_;
    // CSV::encode puts the mark before every chunk. It is removed here so that only the start of
    // the file carries it.
    if (bytes.starts_with(mark_)) bytes.remove_prefix(mark_.size());
    return bytes;
}

bool CSVChunkEncoder::encodeEightBit(std::string_view utf8) {
    out_.resize(utf8.size()); // one byte per scalar is never more than its UTF-8
    const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
    char* out = out_.data();
    std::size_t o = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        if (in[i] < 0x80) {
            out[o++] = static_cast<char>(in[i++]);
            continue;
        }
        // nextScalar moves i past the whole sequence. The first scalar with no byte in the code
        // page ends the pass with false.
        const int b = byteInCodePage(encoding_, nextScalar(in, i));
        if (b < 0) return false;
        out[o++] = static_cast<char>(b);
    }
    out_.resize(o);
    return true;
}

void CSVChunkEncoder::encodeWide(std::string_view utf8) {
    const bool sixteen = encoding_ == TextEncoding::utf16LE || encoding_ == TextEncoding::utf16BE;
    const bool little = encoding_ == TextEncoding::utf16LE || encoding_ == TextEncoding::utf32LE;
    const std::size_t unitBytes = sixteen ? 2 : 4;
    // At most two units per scalar of four bytes, one per shorter scalar.
    out_.resize(utf8.size() * unitBytes);
    const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
    auto* out = reinterpret_cast<unsigned char*>(out_.data());
    std::size_t o = 0;
    const auto put16 = [&](char32_t u) {
        out[o + (little ? 0 : 1)] = static_cast<unsigned char>(u & 0xFF);
        out[o + (little ? 1 : 0)] = static_cast<unsigned char>(u >> 8);
        o += 2;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = nextScalar(in, i);
        if (!sixteen) {
            // Byte k of the value goes to offset k in little-endian order and to offset 3 - k in
            // big-endian order.
            for (std::size_t k = 0; k < 4; ++k)
                out[o + (little ? k : 3 - k)] = static_cast<unsigned char>((c >> (8 * k)) & 0xFF);
            o += 4;
        } else if (c >= 0x10000) {
            // Example: U+1F600 minus 0x10000 is 0xF600. Its top ten bits, 0x3D, give D83D, and its
            // low ten bits, 0x200, give DE00.
            put16(0xD800 + ((c - 0x10000) >> 10));
            put16(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put16(c);
        }
    }
    out_.resize(o);
}

} // namespace Corvalen
