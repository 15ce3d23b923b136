/*
 * Converts text between UTF-8 and the file encodings. The decoders turn UTF-16, UTF-32 and 8-bit
 * code-page bytes into UTF-8 and return nothing for bytes the encoding forbids; decodeToUTF8 turns
 * that into an empty string. For output, encode writes the encoding's byte-order mark and then
 * appends the bytes from appendEncoded. There, malformed UTF-8 is repaired first, wide encodings
 * are written one unit at a time, and 8-bit pages go through appendEightBit, which writes "?" for
 * each character cluster the page cannot hold and counts the replacements.
 */
#include "text/CSVEncoding.h"

#include "platform/UnicodeText.h"
#include "text/CodePages.h"
#include "text/TextScan.h"

#include <cstring>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace Corvalen::CSV {

namespace {

// The cast to unsigned keeps bytes from 0x80 up from sign-extending when they are shifted or
// compared.
inline unsigned char byteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// The scalar's range picks a length of one to four bytes. Example: U+20AC is below 0x10000, so it
// becomes E2 82 AC.
void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Scalars of well-formed UTF-8, in order.
template <class Visit>
void forEachScalar(std::string_view s, Visit&& visit) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = byteAt(s, i);
        char32_t scalar;
        std::size_t len;
        // Continuation bytes are not checked; only well-formed text may be passed in.
        if (c < 0x80) { scalar = c; len = 1; }
        else if (c < 0xE0) { scalar = c & 0x1F; len = 2; }
        else if (c < 0xF0) { scalar = c & 0x0F; len = 3; }
        else { scalar = c & 0x07; len = 4; }
        for (std::size_t k = 1; k < len; ++k) scalar = (scalar << 6) | (byteAt(s, i + k) & 0x3F);
        visit(scalar);
        i += len;
    }
}

std::optional<std::string> decodeUTF16(std::string_view data, bool little) {
    // An odd byte count cannot hold whole 16-bit units, so the data is rejected.
    if (data.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(data.size());
    const auto unit = [&](std::size_t i) -> char32_t {
        return little ? (byteAt(data, i) | (byteAt(data, i + 1) << 8)) : ((byteAt(data, i) << 8) | byteAt(data, i + 1));
    };
    for (std::size_t i = 0; i < data.size(); i += 2) {
        const char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate needs a low surrogate in the next unit. A high surrogate in the
            // last unit, or followed by any other unit, rejects the data.
            if (i + 2 >= data.size()) return std::nullopt;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            appendUTF8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            // A low surrogate with no high surrogate before it rejects the data.
            return std::nullopt;
        } else {
            appendUTF8(out, u);
        }
    }
    return out;
}

std::optional<std::string> decodeUTF32(std::string_view data, bool little) {
    if (data.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); i += 4) {
        // The byte shifted by 24 is widened to char32_t first, because a byte from 0x80 up shifted
        // 24 places would overflow int.
        const char32_t u = little ? (byteAt(data, i) | (byteAt(data, i + 1) << 8) | (byteAt(data, i + 2) << 16) |
                                     (char32_t{byteAt(data, i + 3)} << 24))
                                  : ((char32_t{byteAt(data, i)} << 24) | (byteAt(data, i + 1) << 16) |
                                     (byteAt(data, i + 2) << 8) | byteAt(data, i + 3));
        // Values above U+10FFFF and surrogate values are not scalars, so they reject the data.
        if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return std::nullopt;
        appendUTF8(out, u);
    }
    return out;
}

// An 8-bit code page: ASCII as it is, the high half through `high`; a 0 entry rejects the data.
std::optional<std::string> decodeHigh(std::string_view data, const std::array<char32_t, 128>* high) {
    std::string out;
    // High bytes grow to two or three UTF-8 bytes, so an extra eighth is reserved up front.
    out.reserve(data.size() + data.size() / 8);
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t run = i;
        while (run < data.size() && byteAt(data, run) < 0x80) ++run;
        out.append(data.data() + i, run - i);
        if (run == data.size()) break;
        const unsigned char c = byteAt(data, run);
        // Without a table the byte itself is the scalar, as in Latin-1. Since c is at least 0x80,
        // that path never rejects.
        const char32_t scalar = high ? (*high)[c - 0x80] : c;
        if (scalar == 0) return std::nullopt;
        appendUTF8(out, scalar);
        i = run + 1;
    }
    return out;
}

int byteInCodePage(TextEncoding encoding, char32_t scalar) {
    switch (encoding) {
    case TextEncoding::windows1252: return CodePages::windows1252Byte(scalar);
    case TextEncoding::macRoman: return CodePages::macRomanByte(scalar);
    default: return CodePages::isoLatin1Byte(scalar);
    }
}

void appendUnit16(std::string& out, char32_t u, bool little) {
    const char a = static_cast<char>(u & 0xFF), b = static_cast<char>(u >> 8);
    if (little) { out += a; out += b; } else { out += b; out += a; }
}

void appendUnit32(std::string& out, char32_t u, bool little) {
    char bytes[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                     static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
    // Bytes are built low-first, then reversed for big-endian order.
    if (!little) std::swap(bytes[0], bytes[3]), std::swap(bytes[1], bytes[2]);
    out.append(bytes, 4);
}

std::size_t appendEightBit(std::string& out, std::string_view utf8, TextEncoding encoding) {
    // Composed first, so that a letter and a combining accent can become one byte; composed
    // text, the common case, is read in place.
    std::string composedCopy;
    std::string_view composed = utf8;
    if (!UnicodeText::isTextKey(utf8)) {
        composedCopy = UnicodeText::textKey(utf8);
        composed = composedCopy;
    }
    const std::size_t start = out.size();
    out.reserve(start + composed.size());
    bool whole = true;
    // First pass: write the byte of each scalar. Once a scalar has no byte, the rest are skipped
    // and the pass counts as failed.
    forEachScalar(composed, [&](char32_t c) {
        if (!whole) return;
        const int b = byteInCodePage(encoding, c);
        if (b < 0) whole = false;
        else out += static_cast<char>(b);
    });
    if (whole) return 0;

    // Character by character: a user-perceived character the code page cannot hold becomes "?".
    out.resize(start);
    std::size_t replaced = 0;
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(composed.data(), static_cast<int32_t>(composed.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        // Without cluster boundaries, fall back to one "?" per scalar the code page cannot hold.
        forEachScalar(composed, [&](char32_t c) {
            const int b = byteInCodePage(encoding, c);
            if (b < 0) { out += '?'; ++replaced; }
            else out += static_cast<char>(b);
        });
        return replaced;
    }
    breaks->setText(text);
    std::string cluster;
    for (int32_t begin = breaks->first(), end = breaks->next(); end != icu::BreakIterator::DONE;
         begin = end, end = breaks->next()) {
        cluster.clear();
        bool fits = true;
        // The cluster's scalars are read by their UTF-16 length. If any one of them has no byte,
        // the whole cluster fails.
        for (int32_t i = begin; i < end;) {
            const UChar32 c = text.char32At(i);
            i += U16_LENGTH(c);
            const int b = byteInCodePage(encoding, static_cast<char32_t>(c));
            if (b < 0) { fits = false; break; }
            cluster += static_cast<char>(b);
        }
        if (fits) {
            out += cluster;
        } else {
            // A failed cluster, such as an emoji or a letter with a combining mark the page cannot
            // hold, becomes a single "?" and counts once, however many scalars it contains.
            out += '?';
            ++replaced;
        }
    }
    return replaced;
}

} // namespace

bool isValidUTF8(std::string_view data) { return UnicodeText::isValidUTF8(data); }

std::optional<std::string> decodeToUTF8OrReject(std::string data, TextEncoding encoding) {
    const std::string_view view(data);
    switch (encoding) {
    case TextEncoding::utf8:
        // UTF-8 is passed through without validation; a mark is removed only when present.
        if (view.starts_with("\xEF\xBB\xBF")) data.erase(0, 3);
        return data;
    case TextEncoding::utf8BOM:
        // The first three bytes are removed whether or not they form a mark, and shorter data is
        // cut to nothing.
        data.erase(0, std::min<std::size_t>(3, data.size()));
        return data;
    case TextEncoding::utf16LE:
    case TextEncoding::utf16BE: {
        // Either mark is skipped, whichever byte order was chosen.
        const bool marked = view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF");
        return decodeUTF16(view.substr(marked ? 2 : 0), encoding == TextEncoding::utf16LE);
    }
    case TextEncoding::utf32LE:
        return decodeUTF32(view.substr(view.starts_with(std::string_view("\xFF\xFE\0\0", 4)) ? 4 : 0), true);
    case TextEncoding::utf32BE:
        return decodeUTF32(view.substr(view.starts_with(std::string_view("\0\0\xFE\xFF", 4)) ? 4 : 0), false);
    case TextEncoding::windows1252:
        // If a byte maps to 0 in the Windows-1252 table, the whole data is decoded again as
        // Latin-1.
        if (auto text = decodeHigh(view, &CodePages::windows1252High)) return text;
        return decodeHigh(view, nullptr);
    case TextEncoding::isoLatin1:
        // A null table maps every byte, so Latin-1 decoding never rejects.
        return decodeHigh(view, nullptr);
    case TextEncoding::macRoman:
        return decodeHigh(view, &CodePages::macRomanHigh);
    }
    // Reached only for a value outside the listed enumerators.
    return std::nullopt;
}

std::string decodeToUTF8(std::string_view data, TextEncoding encoding) {
    // A rejection comes back as an empty string, the same result as empty input.
    return decodeToUTF8OrReject(std::string(data), encoding).value_or(std::string());
}

std::size_t appendEncoded(std::string& out, std::string_view utf8, TextEncoding encoding) {
    // ASCII is the same in every encoding here but the wide ones.
    const bool wide = encoding == TextEncoding::utf16LE || encoding == TextEncoding::utf16BE ||
                      encoding == TextEncoding::utf32LE || encoding == TextEncoding::utf32BE;
    if (!wide && TextScan::isASCII(utf8)) {
        out += utf8;
        return 0;
    }
    // Well-formed text, the common case, is read in place; anything else is repaired first.
    std::string repaired;
    std::string_view text = utf8;
    if (!UnicodeText::isValidUTF8(utf8)) {
        repaired = UnicodeText::repairUTF8(utf8);
        text = repaired;
    }
    switch (encoding) {
    case TextEncoding::utf8:
    case TextEncoding::utf8BOM:
        out += text;
        // UTF-8 holds every scalar, so nothing is replaced.
        return 0;
    case TextEncoding::utf16LE:
    case TextEncoding::utf16BE: {
        const bool little = encoding == TextEncoding::utf16LE;
        out.reserve(out.size() + text.size() * 2);
        forEachScalar(text, [&](char32_t c) {
            if (c >= 0x10000) {
                // The supplementary scalar is split into a surrogate pair, the same way as in
                // encodeWide of CSVChunkEncoder.
                appendUnit16(out, 0xD800 + ((c - 0x10000) >> 10), little);
                appendUnit16(out, 0xDC00 + ((c - 0x10000) & 0x3FF), little);
            } else {
                appendUnit16(out, c, little);
            }
        });
        return 0;
    }
    case TextEncoding::utf32LE:
    case TextEncoding::utf32BE: {
        const bool little = encoding == TextEncoding::utf32LE;
        out.reserve(out.size() + text.size() * 4);
        forEachScalar(text, [&](char32_t c) { appendUnit32(out, c, little); });
        return 0;
    }
    case TextEncoding::windows1252:
    case TextEncoding::isoLatin1:
    case TextEncoding::macRoman:
        // Only the 8-bit pages can report replacements; every other case returns 0.
        return appendEightBit(out, text, encoding);
    }
    return 0;
}

EncodedText encode(std::string_view utf8, TextEncoding encoding) {
    EncodedText result;
    switch (encoding) {
    // The mark goes in before the text. Plain UTF-8 and the 8-bit pages get none.
    case TextEncoding::utf8BOM: result.bytes = "\xEF\xBB\xBF"; break;
    case TextEncoding::utf16LE:
    // Writing 0xFEFF through the unit writer gives FF FE for little-endian and FE FF for
    // big-endian.
    case TextEncoding::utf16BE: appendUnit16(result.bytes, 0xFEFF, encoding == TextEncoding::utf16LE); break;
    case TextEncoding::utf32LE:
    case TextEncoding::utf32BE: appendUnit32(result.bytes, 0xFEFF, encoding == TextEncoding::utf32LE); break;
    default: break;
    }
    result.replaced = appendEncoded(result.bytes, utf8, encoding);
    return result;
}

} // namespace Corvalen::CSV
