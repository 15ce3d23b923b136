#pragma once

// Small scalar-level helpers shared by the text readers (not part of the public interface).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Corvalen::TextScan {

inline bool isASCIIDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Plain loops: the values are short, and a library search costs a call per byte or per value.
inline bool contains(std::string_view text, char c) {
    for (const char x : text)
        if (x == c) return true;
    return false;
}

inline bool containsEither(std::string_view text, char a, char b) {
    for (const char x : text)
        if (x == a || x == b) return true;
    return false;
}

// Whether any byte of the word is '0' to '9': after the XOR a digit byte is below 10, and the
// subtraction borrows into the top bit of the first such byte (bytes from 0x80 up never count).
inline bool hasASCIIDigitByte(std::uint64_t word) {
    const std::uint64_t t = word ^ 0x3030303030303030ull;
    return ((t - 0x0A0A0A0A0A0A0A0Aull) & ~t & 0x8080808080808080ull) != 0;
}

// Sixteen bytes at a time: most long values are words without any digit. Shorter values take
// two overlapping loads of eight or four bytes.
inline bool hasASCIIDigit(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    if (n < 16) {
        std::uint64_t a = 0, b = 0;
        if (n >= 8) {
            std::memcpy(&a, p, 8);
            std::memcpy(&b, p + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(&a, p, 4);
            std::memcpy(&b, p + n - 4, 4);
        } else {
            for (; n > 0; ++p, --n)
                if (isASCIIDigit(static_cast<unsigned char>(*p))) return true;
            return false;
        }
        return hasASCIIDigitByte(a) || hasASCIIDigitByte(b);
    }
#if defined(__SSE2__)
    // Signed compares: bytes from 0x80 up are negative and fall below '0'.
    const __m128i belowZero = _mm_set1_epi8('0' - 1), aboveNine = _mm_set1_epi8('9' + 1);
    for (; n >= 16; p += 16, n -= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(v, belowZero), _mm_cmplt_epi8(v, aboveNine)))) return true;
    }
#endif
    for (; n > 0; ++p, --n)
        if (isASCIIDigit(static_cast<unsigned char>(*p))) return true;
    return false;
}

// Eight bytes at a time: the common text is long runs of ASCII.
inline bool isASCII(std::string_view text) {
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

// The scalar at byte `i` (U+FFFD for an ill-formed sequence); advances `i` past it.
inline char32_t nextScalar(std::string_view s, std::size_t& i) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    UChar32 c;
    U8_NEXT_OR_FFFD(s.data(), i, s.size(), c);
    return static_cast<char32_t>(c);
}

// The scalar ending at byte `i` (U+FFFD for an ill-formed sequence); moves `i` back to its start.
inline char32_t previousScalar(std::string_view s, std::size_t& i) {
    const unsigned char last = static_cast<unsigned char>(s[i - 1]);
    if (last < 0x80) {
        --i;
        return last;
    }
    // Step back over up to three continuation bytes and take the sequence only when it decodes
    // exactly up to `i`; otherwise the last byte stands alone as U+FFFD.
    std::size_t start = i - 1;
    while (start > 0 && i - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t end = start;
    const char32_t c = nextScalar(s, end);
    if (end == i) {
        i = start;
        return c;
    }
    --i;
    return 0xFFFD;
}

// The tab and every space separator (Zs), the no-break spaces among them.
inline bool isWhiteSpace(char32_t c) {
    if (c < 0x80) return c == ' ' || c == '\t';
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

// trimWhiteSpace for a text whose first or last byte may begin or end white space; kept out of
// line so that the test every caller makes first stays small enough to inline.
[[gnu::noinline]] inline std::string_view trimWhiteSpaceEnds(std::string_view s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end) {
        std::size_t next = begin;
        if (!isWhiteSpace(nextScalar(s, next))) break;
        begin = next;
    }
    while (end > begin) {
        std::size_t previous = end;
        if (!isWhiteSpace(previousScalar(s, previous))) break;
        end = previous;
    }
    return s.substr(begin, end - begin);
}

[[gnu::always_inline]] inline std::string_view trimWhiteSpace(std::string_view s) {
    if (s.empty()) return s;
    const unsigned char first = static_cast<unsigned char>(s.front()), last = static_cast<unsigned char>(s.back());
    if (first < 0x80 && first != ' ' && first != '\t' && last < 0x80 && last != ' ' && last != '\t') return s;
    return trimWhiteSpaceEnds(s);
}

// A Unicode decimal digit (general category Nd), as "\d" means in the number patterns.
inline bool isDecimalDigit(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

// A scalar that joins the character before it (combining marks, joiners).
inline bool extendsPrevious(char32_t c) {
    if (c < 0x80) return false;
    const auto kind = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
    return kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK;
}

// A scalar that joins the character after it.
inline bool joinsNext(char32_t c) {
    if (c < 0x80) return false;
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_PREPEND;
}

// `text` starts with `mark` as whole characters (nothing after it combines with its end).
inline bool hasWholePrefix(std::string_view text, std::string_view mark) {
    if (!text.starts_with(mark)) return false;
    if (text.size() == mark.size()) return true;
    std::size_t i = mark.size();
    return !extendsPrevious(nextScalar(text, i));
}

// `text` ends with `mark` as whole characters (nothing before it combines with its start).
inline bool hasWholeSuffix(std::string_view text, std::string_view mark) {
    if (!text.ends_with(mark)) return false;
    std::size_t i = text.size() - mark.size();
    if (i == 0) return true;
    return !joinsNext(previousScalar(text, i));
}

} // namespace Corvalen::TextScan
