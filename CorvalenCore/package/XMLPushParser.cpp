/*
 * A push parser that takes XML in chunks through feed and turns it into start, end, text, other
 * and cell events for the handler. The first chunk is checked for UTF-16 and UTF-32, and a UTF-8
 * byte-order mark is removed. tokenize then consumes whole tokens and leaves the unfinished tail
 * in buf_. resume_, resumeQuote_ and fastWait_ record how far a cut token was already scanned, so
 * the next pass continues near where the last one stopped. finish makes a cut token an error and
 * requires a root that was closed. A handler can ask, through skipSignal, that skipAhead pass over
 * the subtree it just opened. Strings in events are views into the input or into scratch strings
 * that later tokens overwrite.
 */
#include "package/XMLPushParser.h"
#include "package/XMLBytes.h"

#include "package/XMLEscaping.h"
#include "platform/UnicodeText.h"
#include "base/CorvalenError.h"
#include "base/CorvalenLimits.h"
#include "base/VisibleText.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Corvalen {

namespace {

// Marks a waiting cell that the fast path refused, so it is not asked again.
constexpr std::size_t fastRefused = ~std::size_t{0};

// Skips eight-byte words of pure ASCII by their high bits. From the first non-ASCII byte, only the
// remaining bytes are handed to the full UTF-8 check, since everything before it is ASCII.
bool isValidUTF8(const char* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull) break;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return UnicodeText::isValidUTF8(std::string_view(p + i, n - i));
    return true;
}

// A name worth quoting in a sentence: short, well-formed and free of control characters.
bool readableName(std::string_view name) { return name.size() <= 64 && visibleText(name) == name; }

// First "a b" pair at or after `from`, or npos.
std::size_t findPair(const char* p, std::size_t from, std::size_t n, char a, char b) {
    // Searching n - from - 1 bytes means any hit still has a following byte to compare against b.
    while (from + 1 < n) {
        const void* hit = std::memchr(p + from, a, n - from - 1);
        if (!hit) return std::string_view::npos;
        const std::size_t k = static_cast<std::size_t>(static_cast<const char*>(hit) - p);
        if (p[k + 1] == b) return k;
        from = k + 1;
    }
    return std::string_view::npos;
}

// First occurrence of a three-byte delimiter at or after `from`, or npos.
std::size_t findTriple(const char* p, std::size_t from, std::size_t n, const char* d) {
    // Searching n - from - 2 bytes leaves room for the two bytes compared after any hit.
    while (from + 2 < n) {
        const void* hit = std::memchr(p + from, d[0], n - from - 2);
        if (!hit) return std::string_view::npos;
        const std::size_t k = static_cast<std::size_t>(static_cast<const char*>(hit) - p);
        if (p[k + 1] == d[1] && p[k + 2] == d[2]) return k;
        from = k + 1;
    }
    return std::string_view::npos;
}

// Quote-aware search for the ">" that ends a tag, from `j` with `quote` open (0 for none).
// Returns the index of ">" or n; `quote` holds the quote still open at the end.
std::size_t findTagEnd(const char* p, std::size_t j, std::size_t n, std::uint8_t& quote) {
#ifdef __SSE2__
    // Sixteen bytes at a time: only ">", '"' and "'" can change anything, so walk their bits.
    const __m128i gt = _mm_set1_epi8('>'), dq = _mm_set1_epi8('"'), sq = _mm_set1_epi8('\'');
    for (; j + 16 <= n; j += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_or_si128(_mm_cmpeq_epi8(v, dq), _mm_cmpeq_epi8(v, sq)))));
        // Hits are handled in order, lowest first, because mask &= mask - 1 clears the lowest bit.
        // The quote state therefore carries across them, and the ">" in a="x>y" is skipped.
        while (mask) {
            const std::size_t k = j + static_cast<std::size_t>(__builtin_ctz(mask));
            mask &= mask - 1;
            const auto c = static_cast<std::uint8_t>(p[k]);
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '>') {
                return k;
            } else {
                quote = c;
            }
        }
    }
#endif
    // Finishes the tail, or the whole range without SSE2, and keeps the quote state from the
    // vector loop.
    for (; j < n; ++j) {
        const auto c = static_cast<std::uint8_t>(p[j]);
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '>') {
            return j;
        } else if (c == '"' || c == '\'') {
            quote = c;
        }
    }
    return n;
}

} // namespace

// internedName returns entries by index, so this order must match it.
const std::array<std::string, 14>& XMLPushParser::internedNames() {
    static const std::array<std::string, 14> names = {"c", "r", "s", "t", "v", "f", "row", "is", "si",
                                                      "ref", "spans", "ht", "customHeight", "xml:space"};
    return names;
}

const std::string* XMLPushParser::internedName(const char* bytes, std::size_t count) {
    // The table's first match by byte count and bytes, found by length first.
    const auto& names = internedNames();
    // Called only with the index of a name whose length equals count, so memcmp stays inside both
    // strings.
    const auto is = [&](std::size_t k) {
        return std::memcmp(names[k].data(), bytes, count) == 0 ? &names[k] : nullptr;
    };
    switch (count) {
    case 1:
        switch (bytes[0]) {
        case 'c': return &names[0];
        case 'r': return &names[1];
        case 's': return &names[2];
        case 't': return &names[3];
        case 'v': return &names[4];
        case 'f': return &names[5];
        default: return nullptr;
        }
    case 2:
        if (bytes[0] == 'i' && bytes[1] == 's') return &names[7];
        if (bytes[0] == 's' && bytes[1] == 'i') return &names[8];
        if (bytes[0] == 'h' && bytes[1] == 't') return &names[11];
        return nullptr;
    case 3:
        // Three bytes may be "row" or "ref".
        if (const std::string* row = is(6)) return row;
        return is(9);
    case 5: return is(10);
    case 9: return is(13);
    case 12: return is(12);
    default: return nullptr;
    }
}

// The label names the document in every error this parser raises.
XMLPushParser::XMLPushParser(std::string label, Handler handler, int) : handler_(handler), label_(std::move(label)) {}

void XMLPushParser::fail(const char* detail) const { throw CorvalenError::corrupt(label_, detail); }

void XMLPushParser::emitCell(const Cell& cell) {
    XEvent event;
    event.kind = XEvent::Kind::cell;
    event.cell = &cell;
    emit(event);
}

// Returns the input itself when it is valid UTF-8 without a CR. Otherwise it returns scratch,
// repaired first and then line-end normalised: "a\r\nb" gives "a\nb".
std::string_view XMLPushParser::text(const char* bytes, std::size_t count, std::string& scratch) {
    const bool carriageReturn = std::memchr(bytes, '\r', count) != nullptr;
    if (isValidUTF8(bytes, count)) {
        if (!carriageReturn) return {bytes, count};
        scratch.assign(bytes, count);
    } else {
        scratch = UnicodeText::repairUTF8(std::string_view(bytes, count));
    }
    if (carriageReturn) XML::normaliseLineEnds(scratch);
    return scratch;
}

std::string_view XMLPushParser::name(const char* bytes, std::size_t count, std::string& scratch) {
    // An interned name is a view into the static table, so it outlives the scratch buffer.
    if (const std::string* interned = internedName(bytes, count)) return *interned;
    return text(bytes, count, scratch);
}

void XMLPushParser::feed(const char* bytes, std::size_t count) {
    // Only the first chunk is examined. A chunk shorter than two, three or four bytes skips the
    // tests that need those bytes.
    if (firstChunk_) {
        firstChunk_ = false;
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
        // A document begins with "<" or white space; written in UTF-16 without a byte-order mark
        // that is one of these bytes beside a zero byte, in either order.
        const auto opening = [](unsigned char c) { return c == '<' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        // UTF-32 is the same test over four bytes; it comes first, as its little-endian mark begins
        // with the UTF-16 one.
        const bool wide32 =
            count >= 4 && ((b(0) == 0 && b(1) == 0 && ((b(2) == 0xFE && b(3) == 0xFF) || (b(2) == 0 && opening(b(3))))) ||
                           (b(2) == 0 && b(3) == 0 && ((b(0) == 0xFF && b(1) == 0xFE) || (opening(b(0)) && b(1) == 0))));
        if (wide32)
            throw CorvalenError::unsupported(label_ + " uses UTF-32 text, which is not supported here.").naming(label_);
        const bool marked = count >= 2 && ((b(0) == 0xFE && b(1) == 0xFF) || (b(0) == 0xFF && b(1) == 0xFE));
        const bool unmarked = count >= 2 && ((b(0) == 0 && opening(b(1))) || (opening(b(0)) && b(1) == 0));
        if (marked || unmarked)
            throw CorvalenError::unsupported(label_ + " uses UTF-16 text, which is not supported here.").naming(label_);
        // Drops the UTF-8 byte-order mark, so tokenize sees the document from its first real byte.
        if (count >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
            bytes += 3;
            count -= 3;
        }
    }
    // With nothing held back, the chunk is tokenized in place, and only its unfinished tail is
    // copied.
    if (buf_.empty()) {
        // Tokenize straight from the chunk and keep only its unfinished tail.
        const std::size_t consumed = tokenize(bytes, count, false);
        buf_.assign(bytes + consumed, count - consumed);
        return;
    }
    // A held tail must come first, so the chunk joins it and the whole buffer is tokenized again
    // from its start.
    buf_.append(bytes, count);
    parse(false);
}

void XMLPushParser::parse(bool final) {
    const std::size_t consumed = tokenize(buf_.data(), buf_.size(), final);
    // The held bytes always begin at the start of a token, which is what the resume state at index
    // 0 relies on.
    buf_.erase(0, consumed);
}

void XMLPushParser::finish() {
    parse(true);
    // An element left open, or a document with no start tag, is an error even when every byte was
    // consumed.
    if (depth_ != 0 || !rootSeen_) fail("the XML ends early");
}

std::size_t XMLPushParser::tokenize(const char* p, std::size_t n, bool final) {
    // Measures the waiting token from i to the end. It is checked only before waiting, so the held
    // tail stays bounded by pendingTokenLimit.
    const auto overLimit = [&](std::size_t i) { return n - i > pendingTokenLimit; };
    std::size_t i = 0;
    while (i < n) {
        if (skipping_) {
            if (!skipAhead(p, n, i)) return i;
            continue;
        }
        std::size_t r = 0;
        std::uint8_t q = 0;
        std::size_t fastWait = 0;
        // Resume state belongs only to the token at index 0, which is where the held tail begins.
        if (i == 0) {
            r = resume_;
            q = resumeQuote_;
            fastWait = fastWait_;
        }
        // Cleared so that a token found later in this call does not inherit it.
        resume_ = 0;
        resumeQuote_ = 0;
        fastWait_ = 0;

        // Text.
        if (p[i] != '<') {
            // The first r bytes were already searched without finding "<", so the search starts
            // after them.
            const std::size_t lt = findByte(p, i + r, n, '<');
            if (lt == n && !final) {
                if (overLimit(i)) fail("a text node is too large");
                resume_ = n - i;
                return i;
            }
            // Text outside the root, such as white space after the declaration, gives no event.
            if (depth_ > 0) {
                XEvent event;
                event.kind = XEvent::Kind::text;
                event.text = text(p + i, lt - i, textScratch_);
                emit(event);
            }
            i = lt;
            continue;
        }
        // A "<" as the last byte cannot be classified yet, so it waits for the next chunk.
        if (i + 1 == n) {
            if (final) fail("stray <");
            return i;
        }
        const char second = p[i + 1];

        // Processing instruction or declaration.
        if (second == '?') {
            // Backs up one byte from the earlier scan, so a "?" ending the last chunk can pair
            // with a ">" in this one. The search never starts before i + 2, so the opening "<?"
            // cannot close itself. A held "<?xml ver" with r = 9 searches from i + 8.
            const std::size_t from = r >= 3 ? std::max(i + 2, i + r - 1) : i + 2;
            const std::size_t k = findPair(p, from, n, '?', '>');
            if (k == std::string_view::npos) {
                if (final) fail("unterminated declaration");
                if (overLimit(i)) fail("a declaration is too large");
                resume_ = n - i;
                return i;
            }
            XEvent event;
            event.kind = XEvent::Kind::other;
            event.text = text(p + i, k + 2 - i, textScratch_);
            emit(event);
            i = k + 2;
            continue;
        }
        if (second == '!') {
            // Comment.
            if (i + 4 <= n && p[i + 2] == '-' && p[i + 3] == '-') {
                // Backs up two bytes, so a "-->" split across chunks is still found. Starting at i
                // + 4 keeps "<!--" from ending on its own dashes.
                const std::size_t from = r >= 6 ? std::max(i + 4, i + r - 2) : i + 4;
                const std::size_t k = findTriple(p, from, n, "-->");
                if (k == std::string_view::npos) {
                    if (final) fail("unterminated comment");
                    if (overLimit(i)) fail("a comment is too large");
                    resume_ = n - i;
                    return i;
                }
                XEvent event;
                event.kind = XEvent::Kind::other;
                event.text = text(p + i, k + 3 - i, textScratch_);
                emit(event);
                i = k + 3;
                continue;
            }
            // CDATA section: only the "[" is tested.
            if (i + 9 <= n && p[i + 2] == '[') {
                // The content begins nine bytes in, after the nine-byte opening; the search backs
                // up two bytes for a split "]]>".
                const std::size_t from = r >= 11 ? std::max(i + 9, i + r - 2) : i + 9;
                const std::size_t k = findTriple(p, from, n, "]]>");
                if (k == std::string_view::npos) {
                    if (final) fail("unterminated CDATA");
                    if (overLimit(i)) fail("a CDATA section is too large");
                    resume_ = n - i;
                    return i;
                }
                if (depth_ > 0) {
                    // The content is escaped so that the event carries escaped text, like ordinary
                    // text whose entities are still undecoded.
                    const std::string escaped = XML::escapeText(text(p + i + 9, k - i - 9, textScratch_));
                    XEvent event;
                    event.kind = XEvent::Kind::text;
                    event.text = escaped;
                    emit(event);
                }
                i = k + 3;
                continue;
            }
            // Document type declarations (and any other "<!") are refused: nothing is expanded.
            if (n - i >= 9 || final)
                throw CorvalenError::unsupported(label_ +
                                                 " contains a document type declaration, which is refused for safety.")
                    .naming(label_);
            // Fewer than nine bytes cannot yet tell a CDATA opening from anything else, so it
            // waits.
            return i;
        }

        // Worksheet cell or shared-string item, read whole by its fast path.
        const bool cell = fastCells && second == 'c' && depth_ == 3 && i + 2 < n &&
                          (p[i + 2] == ' ' || p[i + 2] == '/' || p[i + 2] == '>');
        // Only an exact "<si>" at depth 1 is offered to the item fast path, and a cell only at
        // depth 3.
        const bool item = fastItems && second == 's' && depth_ == 1 && i + 3 < n && p[i + 2] == 'i' && p[i + 3] == '>';
        if ((cell || item) && fastWait != fastRefused) {
            // A waiting element is read again from its "<" only once its bytes have doubled, so a
            // long one costs linear time; past the waiting-token limit it is read as markup.
            if (fastWait != 0 && !final && n - i < 2 * fastWait) {
                fastWait_ = fastWait;
                return i;
            }
            std::size_t end = 0;
            // A read result sets `end` to the index after the element's last ">".
            const FastResult result = cell ? fastCell(p, n, i, end) : fastItem(p, n, i, end);
            if (result == FastResult::read) {
                i = end;
                continue;
            }
            // The fast path needs more bytes. It records how many it has seen, so the doubling
            // rule above applies on the next pass.
            if (result == FastResult::more && !final && !overLimit(i)) {
                fastWait_ = n - i;
                return i;
            }
            // Otherwise read as ordinary markup; a tag waiting below remembers the refusal.
            if (result == FastResult::no) fastWait = fastRefused;
        }

        // Tag: find its ">" outside quotes, resuming an earlier scan.
        std::uint8_t quote = r >= 2 ? q : 0;
        // When r is at least 2, an earlier scan reached the end of the bytes, so the search
        // continues there with the quote still open.
        const std::size_t gt = findTagEnd(p, r >= 2 ? i + r : i + 1, n, quote);
        if (gt == n) {
            if (final) fail("unterminated tag");
            if (overLimit(i)) fail("a tag is too large");
            resume_ = n - i;
            resumeQuote_ = quote;
            // The refusal is kept for the waiting tag, so the next pass goes straight to the tag
            // scan.
            if (fastWait == fastRefused) fastWait_ = fastRefused;
            return i;
        }
        if (second == '/') {
            std::size_t a = i + 2, b = gt;
            while (a < b && isXMLSpace(p[a])) ++a;
            while (b > a && isXMLSpace(p[b - 1])) --b;
            // Only the depth is checked, and the end tag's name is not compared with its start
            // tag.
            if (depth_ <= 0) fail("unbalanced end tag");
            --depth_;
            XEvent event;
            event.kind = XEvent::Kind::end;
            event.name = name(p + a, b - a, nameScratch_);
            emit(event);
            i = gt + 1;
            continue;
        }
        i = startTag(p, i, gt);
    }
    return i;
}

std::size_t XMLPushParser::startTag(const char* p, std::size_t i, std::size_t gt) {
    // In "<a/>", ">" follows "/", so the tag is self-closing and the slash is kept out of the
    // attribute scan.
    const bool selfClosing = gt > i + 1 && p[gt - 1] == '/';
    const std::size_t contentEnd = selfClosing ? gt - 1 : gt;
    std::size_t j = i + 1;
    while (j < contentEnd && !isXMLSpace(p[j]) && p[j] != '/') ++j;
    if (j == i + 1) fail("a tag has no name");
    const std::string_view elementName = name(p + i + 1, j - i - 1, nameScratch_);

    std::size_t count = 0;
    // Raises the error for one attribute, quoting its name only when readableName accepts it.
    const auto attrError = [&](std::size_t nameStart, std::size_t nameEnd, const char* what) {
        // A name that is not readable text would only show replacement marks: the clause then goes without it.
        const std::string_view attrName(p + nameStart, nameEnd - nameStart);
        if (!readableName(attrName)) throw CorvalenError::corrupt(label_, std::string("an attribute") + what);
        throw CorvalenError::corrupt(label_, "attribute " + std::string(attrName) + what);
    };
    for (;;) {
        while (j < contentEnd && isXMLSpace(p[j])) ++j;
        if (j == contentEnd) break;
        const std::size_t nameStart = j;
        while (j < contentEnd && !isXMLSpace(p[j]) && p[j] != '=') ++j;
        const std::size_t nameEnd = j;
        while (j < contentEnd && isXMLSpace(p[j])) ++j;
        if (j == contentEnd || p[j] != '=') attrError(nameStart, nameEnd, " has no value");
        ++j;
        while (j < contentEnd && isXMLSpace(p[j])) ++j;
        if (j == contentEnd || (p[j] != '"' && p[j] != '\'')) attrError(nameStart, nameEnd, " is not quoted");
        const char quote = p[j++];
        // The value ends at the matching quote inside the tag; findTagEnd already made sure the
        // ">" lies outside quotes.
        const void* close = std::memchr(p + j, quote, contentEnd - j);
        if (!close) attrError(nameStart, nameEnd, " is not closed");
        const std::size_t valueEnd = static_cast<std::size_t>(static_cast<const char*>(close) - p);
        // The count is checked before the attribute is stored, so attrs_ never holds more than the
        // limit.
        if (count >= static_cast<std::size_t>(CorvalenLimits::maxXMLAttributes))
            throw CorvalenError::tooLarge(label_ + " has an element with too many attributes.").naming(label_);
        // attrs_ only grows, and its strings are reused by later tags; each event sees only the
        // first count entries.
        if (attrs_.size() == count) attrs_.emplace_back();
        XAttr& attr = attrs_[count++];
        // The name is stored before valueScratch_ is reused for the value.
        if (const std::string* interned = internedName(p + nameStart, nameEnd - nameStart)) attr.name = *interned;
        else attr.name = text(p + nameStart, nameEnd - nameStart, valueScratch_);
        std::string_view value = text(p + j, valueEnd - j, valueScratch_);
        // White space is normalised before entities are decoded, so "&#10;" still gives a line
        // feed.
        if (XML::hasAttributeSpace(value)) {
            spaceScratch_.assign(value);
            XML::normaliseAttributeSpace(spaceScratch_);
            value = spaceScratch_;
        }
        if (value.find('&') == std::string_view::npos) {
            attr.value = value;
        } else {
            attr.value.clear();
            XML::appendDecodedEntities(attr.value, value);
        }
        j = valueEnd + 1;
    }

    rootSeen_ = true;
    // Depth counts open elements, and the limit is checked on each start tag.
    if (++depth_ > CorvalenLimits::maxXMLDepth)
        throw CorvalenError::tooLarge(label_ + " is nested too deeply.").naming(label_);
    XEvent event;
    event.kind = XEvent::Kind::start;
    event.name = elementName;
    // The span points into attrs_ and is only valid while the handler runs.
    event.attrs = std::span<const XAttr>(attrs_.data(), count);
    event.selfClosing = selfClosing;
    emit(event);

    // The handler may set the request while handling this start event. It is cleared here so it
    // applies to this element only.
    if (skipSignal && skipSignal->request) {
        skipSignal->request = false;
        if (!selfClosing) {
            skipping_ = true;
            skipDepth_ = 1;
            // The name is copied, since elementName may point into nameScratch_, which later tags
            // overwrite.
            skipName_.assign(elementName);
            skipToken_ = SkipToken::none;
        }
    }
    // A self-closing tag gets its end event at once, and depth returns to its earlier value.
    if (selfClosing) {
        --depth_;
        XEvent end;
        end.kind = XEvent::Kind::end;
        end.name = elementName;
        emit(end);
    }
    return gt + 1;
}

// Passes over a skipped subtree without events or limits. A token that the buffer cuts is
// continued from a small state instead of being kept and scanned again, so a long comment in a
// skipped subtree costs linear time and no memory. Returns false when it must wait; `i` is then
// the count of bytes consumed.
bool XMLPushParser::skipAhead(const char* p, std::size_t n, std::size_t& i) {
    // Waits inside a delimited token, keeping the bytes that may begin its delimiter.
    const auto waitFor = [&](SkipToken token, std::size_t searchedFrom, std::size_t delimiterLength) {
        // Keeps up to delimiterLength - 1 trailing bytes, so a delimiter cut by the chunk is found
        // in the next one. A comment chunk ending in "--" keeps both dashes.
        skipToken_ = token;
        const std::size_t keep = std::min(delimiterLength - 1, n - searchedFrom);
        i = n - keep;
        return false;
    };
    while (i < n) {
        switch (skipToken_) {
        case SkipToken::none:
            break;
        case SkipToken::comment:
        case SkipToken::cdata: {
            const std::size_t k = findTriple(p, i, n, skipToken_ == SkipToken::comment ? "-->" : "]]>");
            if (k == std::string_view::npos) return waitFor(skipToken_, i, 3);
            skipToken_ = SkipToken::none;
            i = k + 3;
            continue;
        }
        case SkipToken::pi: {
            const std::size_t k = findPair(p, i, n, '?', '>');
            if (k == std::string_view::npos) return waitFor(SkipToken::pi, i, 2);
            skipToken_ = SkipToken::none;
            i = k + 2;
            continue;
        }
        case SkipToken::bang: {
            const void* hit = std::memchr(p + i, '>', n - i);
            if (!hit) return waitFor(SkipToken::bang, i, 1);
            skipToken_ = SkipToken::none;
            i = static_cast<std::size_t>(static_cast<const char*>(hit) - p) + 1;
            continue;
        }
        case SkipToken::tag:
        case SkipToken::endTag: {
            std::uint8_t quote = skipQuote_;
            const std::size_t gt = findTagEnd(p, i, n, quote);
            // Nothing is kept: the quote state and whether the last byte was "/" carry the scan
            // into the next chunk.
            if (gt == n) {
                skipQuote_ = quote;
                skipSlash_ = n > i ? p[n - 1] == '/' : skipSlash_;
                i = n;
                return false;
            }
            // When ">" is the first byte of this chunk, the "/" before it was the last byte of the
            // previous chunk, saved in skipSlash_.
            const bool afterSlash = gt > i ? p[gt - 1] == '/' : skipSlash_;
            const bool endTag = skipToken_ == SkipToken::endTag;
            skipToken_ = SkipToken::none;
            skipQuote_ = 0;
            i = gt + 1;
            if (endTag) {
                // The end tag of the skipped element itself emits the one end event, balancing the
                // depth_ increase from startTag.
                if (--skipDepth_ == 0) {
                    skipping_ = false;
                    --depth_;
                    XEvent event;
                    event.kind = XEvent::Kind::end;
                    event.name = skipName_;
                    emit(event);
                    return true;
                }
            } else if (!afterSlash) {
                // A start tag not ending in "/>" opens one more level inside the skipped subtree.
                ++skipDepth_;
            }
            continue;
        }
        }

        // Text in a skipped subtree is passed over up to the next "<".
        if (p[i] != '<') {
            const void* hit = std::memchr(p + i, '<', n - i);
            if (!hit) {
                i = n;
                return false;
            }
            i = static_cast<std::size_t>(static_cast<const char*>(hit) - p);
        }
        // A "<" as the last byte stays unconsumed until the next chunk shows what follows it.
        if (i + 1 == n) return false;
        const char second = p[i + 1];
        if (second == '!') {
            if (i + 4 <= n && p[i + 2] == '-' && p[i + 3] == '-') {
                skipToken_ = SkipToken::comment;
                i += 2; // the search starts 2 bytes after the "<"
            } else if (i + 9 <= n && p[i + 2] == '[') {
                skipToken_ = SkipToken::cdata;
                i += 2;
            } else if (n - i < 9) {
                return false;
            } else {
                // Any other "<!" is passed over up to the next ">".
                skipToken_ = SkipToken::bang;
                i += 2;
            }
        } else if (second == '?') {
            skipToken_ = SkipToken::pi;
            i += 2;
        } else {
            skipToken_ = second == '/' ? SkipToken::endTag : SkipToken::tag;
            skipQuote_ = 0;
            skipSlash_ = false;
            // The tag scan starts after "<", with a fresh quote and slash state.
            i += 1;
        }
    }
    return false;
}

namespace XML {

// The whole document goes in one feed, followed by finish, so every event reaches the handler
// before this returns.
void parseDocument(std::string_view data, const std::string& label, XMLPushParser::Handler handler) {
    XMLPushParser parser(label, handler);
    parser.feed(data);
    parser.finish();
}

} // namespace XML

} // namespace Corvalen
