/*
 * Escapes strings for element text, attribute values and spreadsheet cell text, and on the reading
 * side decodes entity references and normalises line ends and attribute white space. The three
 * escapers share one loop, appendEscaped, instantiated once per Table. It copies runs of unchanged
 * bytes whole and rewrites each stopping byte that findSpecial finds. findSpecial tests sixteen
 * bytes at a time when SSE2 is available and finishes byte by byte. Decoding visits each "&",
 * replaces a known reference and leaves any other as written.
 */
#include "package/XMLEscaping.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Corvalen::XML {

namespace {

// Chooses, at compile time, which bytes stop a run in findSpecial and how appendEscaped writes
// each of them.
enum class Table : std::uint8_t { text, attribute, cell };

// Bytes that end a run of unchanged bytes: & < > " _ below 0x20, and 0xEF (which may start
// U+FFFE or U+FFFF). The quote stops only attribute runs, the underscore only cell runs.
template <Table table>
inline bool isSpecial(unsigned char c) {
    if (c < 0x20 || c == '&' || c == '<' || c == '>' || c == 0xEF) return true;
    if constexpr (table == Table::attribute) return c == '"';
    if constexpr (table == Table::cell) return c == '_';
    return false;
}

// Index of the first special byte at or after `from`, or n.
template <Table table>
std::size_t findSpecial(const char* p, std::size_t from, std::size_t n) {
    std::size_t i = from;
#ifdef __SSE2__
    const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
    const __m128i ef = _mm_set1_epi8(static_cast<char>(0xEF)), low = _mm_set1_epi8(0x1F);
    // Text has no extra stopping byte, so this lane repeats "&" and adds no new hit.
    const __m128i extra = _mm_set1_epi8(table == Table::attribute ? '"' : table == Table::cell ? '_' : '&');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, gt));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, ef));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, extra));
        // SSE2 has no unsigned less-than, so v equals min(v, 0x1F) exactly when v is below 0x20:
        // 0x0A gives 0x0A (a hit), while 0x41 gives 0x1F (no hit).
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_min_epu8(v, low), v));
        // movemask gives one bit per byte, and the lowest set bit is the first special byte of the
        // block: a mask of 0b100 returns i + 2.
        if (const int mask = _mm_movemask_epi8(hit)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    // The tail shorter than sixteen bytes, or the whole input without SSE2, gets the same test one
    // byte at a time.
    for (; i < n; ++i)
        if (isSpecial<table>(static_cast<unsigned char>(p[i]))) return i;
    return n;
}

// Matches the UTF-8 forms EF BF BE (U+FFFE) and EF BF BF (U+FFFF), and only when both following
// bytes lie inside n. An 0xEF among the last two bytes never matches.
inline bool isNonCharacterAt(const char* p, std::size_t i, std::size_t n) {
    return i + 2 < n && static_cast<unsigned char>(p[i + 1]) == 0xBF &&
           (static_cast<unsigned char>(p[i + 2]) == 0xBE || static_cast<unsigned char>(p[i + 2]) == 0xBF);
}

inline bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The length test comes first, so indexes up to i + 6 stay in range. "_x0041_" matches, while
// "_x004G_" and "_x0041" do not.
bool isLookalikeAt(const char* p, std::size_t i, std::size_t n) {
    return n - i >= 7 && p[i] == '_' && p[i + 1] == 'x' && isHex(p[i + 2]) && isHex(p[i + 3]) &&
           isHex(p[i + 4]) && isHex(p[i + 5]) && p[i + 6] == '_';
}

// In cell text, "_x" and four hex digits followed by a character that is itself written as an
// underscore escape: the escape's leading underscore would complete a look-alike in the output.
bool becomesLookalikeAt(const char* p, std::size_t i, std::size_t n) {
    // The caller has already seen "_" at p[i], so only the rest of the pattern is tested here.
    if (n - i < 7 || p[i + 1] != 'x' || !isHex(p[i + 2]) || !isHex(p[i + 3]) || !isHex(p[i + 4]) || !isHex(p[i + 5]))
        return false;
    const auto next = static_cast<unsigned char>(p[i + 6]);
    // TAB and LF are written literally in cells, so they cannot complete a pattern. "_x0041"
    // followed by byte 0x01 would be written as "_x0041_x0001_", whose first seven bytes read as
    // an escape.
    return (next < 0x20 && next != '\t' && next != '\n') || (next == 0xEF && isNonCharacterAt(p, i + 6, n));
}

// Writes the low sixteen bits as four upper-case hex digits: 0x0D gives "_x000D_".
void appendUnderscoreEscape(std::string& out, unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    const char escape[7] = {'_', 'x', digits[(value >> 12) & 15], digits[(value >> 8) & 15],
                            digits[(value >> 4) & 15], digits[value & 15], '_'};
    out.append(escape, 7);
}

// `run` is the start of the unchanged bytes not yet copied. Each pass copies p[run, i), writes the
// stopping byte's replacement, then moves past `width` bytes.
template <Table table>
void appendEscaped(std::string& out, std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t run = 0;
    for (std::size_t i = findSpecial<table>(p, 0, n); i < n; i = findSpecial<table>(p, i, n)) {
        out.append(p + run, i - run);
        const unsigned char c = static_cast<unsigned char>(p[i]);
        std::size_t width = 1;
        switch (c) {
        case '&': out.append("&amp;", 5); break;
        case '<': out.append("&lt;", 4); break;
        case '>': out.append("&gt;", 4); break;
        case '"': out.append("&quot;", 6); break;
        case '_':
            // Only cell runs stop at "_". Writing an existing look-alike as _x005F_ makes a reader
            // decode it back to the underscore rather than to a character.
            if (isLookalikeAt(p, i, n) || (table == Table::cell && becomesLookalikeAt(p, i, n)))
                out.append("_x005F_", 7);
            else out.push_back('_');
            break;
        case 0xEF:
            // A non-character is consumed as three bytes. Text and attributes drop it, while cells
            // write it as _xFFFE_ or _xFFFF_.
            if (isNonCharacterAt(p, i, n)) {
                width = 3;
                if constexpr (table == Table::cell)
                    appendUnderscoreEscape(out, static_cast<unsigned char>(p[i + 2]) == 0xBE ? 0xFFFE : 0xFFFF);
            } else {
                // An 0xEF that begins any other character is copied, and its continuation bytes
                // follow in the next run.
                out.push_back(static_cast<char>(c));
            }
            break;
        default: // below 0x20
            // In attributes TAB, LF and CR become references, so that attribute-value
            // normalisation cannot turn them into spaces. Any other control byte is dropped.
            if constexpr (table == Table::attribute) {
                if (c == '\t') out.append("&#9;", 4);
                else if (c == '\n') out.append("&#10;", 5);
                else if (c == '\r') out.append("&#13;", 5);
            } else if constexpr (table == Table::cell) {
                // In cells, CR and the other controls become _xHHHH_ escapes, while TAB and LF
                // stay as they are.
                if (c == '\t' || c == '\n') out.push_back(static_cast<char>(c));
                else appendUnderscoreEscape(out, c);
            } else {
                // In text, a control byte other than TAB, LF or CR is dropped without a trace.
                if (c == '\t' || c == '\n') out.push_back(static_cast<char>(c));
                else if (c == '\r') out.append("&#13;", 5);
            }
            break;
        }
        // The next findSpecial call starts just past what was consumed.
        i += width;
        run = i;
    }
    // Copies the bytes after the last stopping byte, or the whole input when none was found.
    out.append(p + run, n - run);
}

// Encodes a scalar as UTF-8 by its range: 0xE9 gives C3 A9. The only caller passes values already
// limited to 0x10FFFF without surrogates.
void appendScalar(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes the name between "&" and ";" into `out`; false when it is not a known reference.
bool decodeReference(std::string& out, std::string_view name) {
    if (name == "amp") { out.push_back('&'); return true; }
    if (name == "lt") { out.push_back('<'); return true; }
    if (name == "gt") { out.push_back('>'); return true; }
    if (name == "quot") { out.push_back('"'); return true; }
    if (name == "apos") { out.push_back('\''); return true; }
    // A numeric reference is "#" followed by decimal digits, or "#x" or "#X" followed by hex
    // digits.
    if (name.empty() || name[0] != '#') return false;
    std::uint32_t base = 10;
    std::size_t k = 1;
    if (name.size() > 1 && (name[1] == 'x' || name[1] == 'X')) { base = 16; k = 2; }
    // A "+" is accepted before the digits. A name with no digits, such as "#", "#x" or "#+", is
    // refused.
    if (k < name.size() && name[k] == '+') ++k;
    if (k == name.size()) return false;
    std::uint64_t value = 0;
    for (; k < name.size(); ++k) {
        const char c = name[k];
        std::uint32_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else return false;
        value = value * base + digit;
        // The check after each digit keeps value below 2^32 before the next step, so value * 16 +
        // 15 cannot overflow 64 bits.
        if (value > 0xFFFFFFFFu) return false;
    }
    // Decodes only TAB, LF, CR and scalars from 0x20 to 0x10FFFF, excluding surrogates and
    // U+FFFE/U+FFFF. "&#0;" or "&#xD800;" therefore stays as written.
    const bool allowed = value == 9 || value == 10 || value == 13 ||
                         (value >= 0x20 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF) &&
                          value != 0xFFFE && value != 0xFFFF);
    if (!allowed) return false;
    appendScalar(out, static_cast<std::uint32_t>(value));
    return true;
}

} // namespace

std::string escapeText(std::string_view text) {
    // When no byte stops a run, the result is a plain copy of the input.
    if (findSpecial<Table::text>(text.data(), 0, text.size()) == text.size()) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    appendEscaped<Table::text>(out, text);
    return out;
}

// There is no early scan here, so the loop always runs.
std::string escapeAttribute(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    appendEscaped<Table::attribute>(out, text);
    return out;
}

std::string escapeCellText(std::string_view text) {
    if (findSpecial<Table::cell>(text.data(), 0, text.size()) == text.size()) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    appendEscaped<Table::cell>(out, text);
    return out;
}

void appendEscapedText(std::string& out, std::string_view text) { appendEscaped<Table::text>(out, text); }
void appendEscapedAttribute(std::string& out, std::string_view text) { appendEscaped<Table::attribute>(out, text); }
void appendEscapedCellText(std::string& out, std::string_view text) { appendEscaped<Table::cell>(out, text); }

bool isEscapeLookalike(std::span<const char32_t> s, std::size_t i) {
    const auto hex = [](char32_t c) {
        return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'F') || (c >= U'a' && c <= U'f');
    };
    // i < size is tested first, so the subtraction cannot wrap around.
    return i < s.size() && s.size() - i >= 7 && s[i] == U'_' && s[i + 1] == U'x' && hex(s[i + 2]) &&
           hex(s[i + 3]) && hex(s[i + 4]) && hex(s[i + 5]) && s[i + 6] == U'_';
}

std::string decodeEntities(std::string_view raw) {
    // Without "&" there is nothing to decode, so the input is copied as it is.
    if (raw.find('&') == std::string_view::npos) return std::string(raw);
    std::string out;
    out.reserve(raw.size());
    appendDecodedEntities(out, raw);
    return out;
}

void appendDecodedEntities(std::string& out, std::string_view raw) {
    // References are plain ASCII and are decoded byte by byte, whatever characters stand around
    // them: a combining mark after ";" (or a prepended mark before "&") belongs to the decoded
    // text, as every XML reader has it. A name with a non-ASCII byte is no reference, so counting
    // its length in bytes decides exactly what counting characters would.
    const std::size_t n = raw.size();
    std::size_t run = 0;
    for (std::size_t amp = raw.find('&'); amp != std::string_view::npos; amp = raw.find('&', amp + 1)) {
        // The first ";" after the "&"; a name longer than 9 characters is no reference.
        const std::size_t limit = std::min(n, amp + 11);
        std::size_t semicolon = amp + 1;
        while (semicolon < limit && raw[semicolon] != ';') ++semicolon;
        // With no ";" close enough, this "&" stays inside the pending run and is copied later as
        // written.
        if (semicolon == limit) continue;
        out.append(raw.data() + run, amp - run);
        run = amp; // a failed reference stays as written: its "&" begins the next run
        // For "&a&amp;", the name "a&amp" fails and the output keeps "&a". The search then resumes
        // at the second "&", which decodes, giving "&a&".
        if (decodeReference(out, raw.substr(amp + 1, semicolon - amp - 1))) {
            run = semicolon + 1;
            // The next search starts after the ";" of the decoded reference.
            amp = semicolon;
        }
    }
    // Copies everything after the last decoded reference, including any references that failed.
    out.append(raw.data() + run, n - run);
}

std::string_view localName(std::string_view qualifiedName) {
    const std::size_t colon = qualifiedName.rfind(':');
    // rfind takes the last colon, so "a:b:c" gives "c", and a name without a colon is returned
    // whole.
    return colon == std::string_view::npos ? qualifiedName : qualifiedName.substr(colon + 1);
}

// Compacts in place: `to` never passes `from`. "a\r\nb\rc" becomes "a\nb\nc".
void normaliseLineEnds(std::string& text) {
    std::size_t to = 0;
    for (std::size_t from = 0; from < text.size(); ++from) {
        if (text[from] == '\r') {
            text[to++] = '\n';
            if (from + 1 < text.size() && text[from + 1] == '\n') ++from;
        } else {
            text[to++] = text[from];
        }
    }
    text.resize(to);
}

// These three bytes are the only ones that normaliseAttributeSpace changes.
bool hasAttributeSpace(std::string_view raw) { return raw.find_first_of("\t\n\r") != std::string_view::npos; }

void normaliseAttributeSpace(std::string& value) {
    // Line ends are joined first, so a CR LF pair becomes one space instead of two.
    normaliseLineEnds(value);
    for (char& c : value)
        if (c == '\t' || c == '\n') c = ' ';
}

} // namespace Corvalen::XML
