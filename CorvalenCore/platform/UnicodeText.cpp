#include "platform/UnicodeText.h"

#include <cstdint>
#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unicode/brkiter.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

namespace Corvalen::UnicodeText {

namespace {

bool isASCII(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// Decodes one scalar at `i`; returns its length, or 0 for an ill-formed sequence, setting
// `bad` to the length of the maximal ill-formed subpart (at least 1).
std::size_t decodeOne(std::string_view s, std::size_t i, std::size_t& bad) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    const std::size_t n = s.size();
    bad = 1;
    if (c < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c == 0xE0) { len = 3; lo = 0xA0; }
    else if (c == 0xED) { len = 3; hi = 0x9F; }
    else if (c >= 0xE1 && c <= 0xEF) len = 3;
    else if (c == 0xF0) { len = 4; lo = 0x90; }
    else if (c == 0xF4) { len = 4; hi = 0x8F; }
    else if (c >= 0xF1 && c <= 0xF3) len = 4;
    else return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= n) { bad = k; return 0; }
        const unsigned char d = b(i + k);
        const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (d < l || d > h) { bad = k; return 0; }
    }
    return len;
}

std::string toUTF8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

icu::UnicodeString fromUTF8(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

} // namespace

bool isValidUTF8(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    std::size_t bad;
    for (;;) {
        // Runs of ASCII are skipped 16 bytes at a time; other characters are checked one by one.
#if defined(__SSE2__)
        while (i + 16 <= n) {
            const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i)));
            if (mask == 0) {
                i += 16;
                continue;
            }
            i += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
            break;
        }
#endif
        while (i < n && static_cast<unsigned char>(text[i]) < 0x80) ++i;
        if (i == n) return true;
        const std::size_t len = decodeOne(text, i, bad);
        if (len == 0) return false;
        i += len;
    }
}

std::string repairUTF8(std::string_view text) {
    if (isValidUTF8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t bad;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = decodeOne(text, i, bad);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            i += bad;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

namespace {

// True for text of scalars below U+0300 (ASCII and two-byte sequences led by C2..CB): each is
// NFC alone and none combines with a neighbour, so the text is well-formed NFC as it stands.
bool isBelowCombiningMarks(std::string_view utf8) {
    const char* p = utf8.data();
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        if (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xCB && i + 1 < n && (static_cast<unsigned char>(p[i + 1]) & 0xC0) == 0x80) {
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

bool isTextKey(std::string_view utf8) {
    if (isBelowCombiningMarks(utf8)) return true;
    if (!isValidUTF8(utf8)) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return true; // textKey keeps well-formed text as it is then
    const bool normal = nfc->isNormalizedUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())), status);
    return U_SUCCESS(status) && normal;
}

std::string textKey(std::string_view utf8) {
    // The common case is checked on the UTF-8 bytes, without a UTF-16 copy.
    if (isTextKey(utf8)) return std::string(utf8);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return repairUTF8(utf8);
    const icu::UnicodeString source = fromUTF8(utf8);
    if (nfc->isNormalized(source, status) && U_SUCCESS(status)) return repairUTF8(utf8);
    status = U_ZERO_ERROR;
    const icu::UnicodeString normal = nfc->normalize(source, status);
    if (U_FAILURE(status)) return repairUTF8(utf8);
    return toUTF8(normal);
}

bool sameText(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Different texts that are their own keys already differ as keys.
    if (isTextKey(a) && isTextKey(b)) return false;
    if (!isValidUTF8(a) || !isValidUTF8(b)) return false;
    return textKey(a) == textKey(b);
}

std::string lowercased(std::string_view utf8) {
    if (isASCII(utf8)) {
        std::string out(utf8);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString u = fromUTF8(utf8);
    u.toLower(icu::Locale::getRoot());
    return toUTF8(u);
}

std::string caseInsensitiveKey(std::string_view utf8) { return textKey(lowercased(utf8)); }

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0, bad;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t len = decodeOne(utf8, i, bad);
        if (len == 0) { ++units; i += bad; continue; }
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

namespace {

// Calls `visit(endByte)` after each grapheme cluster until it returns false.
template <typename Visit>
void forEachGraphemeEnd(std::string_view utf8, Visit visit) {
    if (utf8.empty()) return;
    const std::string valid = repairUTF8(utf8);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* text = utext_openUTF8(nullptr, valid.data(), static_cast<int64_t>(valid.size()), &status);
    if (U_FAILURE(status) || !it) {
        utext_close(text);
        return;
    }
    it->setText(text, status);
    // UTF-8 UText indices are byte offsets into `valid`, which equals `utf8` when it was valid.
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next())
        if (!visit(static_cast<std::size_t>(end))) break;
    utext_close(text);
}

} // namespace

std::size_t graphemeCount(std::string_view utf8) {
    std::size_t count = 0;
    forEachGraphemeEnd(utf8, [&](std::size_t) { ++count; return true; });
    return count;
}

std::size_t graphemePrefixBytes(std::string_view utf8, std::size_t count) {
    if (count == 0) return 0;
    std::size_t repairedEnd = 0, seen = 0;
    bool found = false;
    forEachGraphemeEnd(utf8, [&](std::size_t end) {
        if (++seen < count) return true;
        repairedEnd = end;
        found = true;
        return false;
    });
    if (!found) return utf8.size();
    if (isValidUTF8(utf8)) return repairedEnd;
    // Offsets are those of the repaired text, where each ill-formed subpart became U+FFFD.
    std::size_t original = 0, repaired = 0, bad;
    while (repaired < repairedEnd && original < utf8.size()) {
        const std::size_t len = decodeOne(utf8, original, bad);
        original += len == 0 ? bad : len;
        repaired += len == 0 ? 3 : len;
    }
    return original;
}

} // namespace Corvalen::UnicodeText
