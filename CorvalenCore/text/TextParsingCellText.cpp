#include "text/TextParsing.h"

#include "text/TextScan.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace Corvalen::TextParsing {

namespace {

bool isTrimmedAtEdges(char32_t c) {
    switch (c) {
    case '\t': case '\n': case '\r': case ' ':
    case 0x061C: case 0x200E: case 0x200F:
        return true;
    default:
        return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    }
}

bool needsNoWork(std::string_view text, bool collapse) {
    if (text.empty()) return true;
    if (text.front() == ' ' || text.back() == ' ') return false;
    char previous = 0;
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
        if (collapse && c == ' ' && previous == ' ') return false;
        previous = c;
    }
    return true;
}

// The end of the ASCII run from i; with spaceEnds, a space ends it too.
std::size_t asciiRunEnd(std::string_view text, std::size_t i, bool spaceEnds = false) {
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80 && !(spaceEnds && text[i] == ' ')) ++i;
    return i;
}

void appendScalar(std::string& out, char32_t c) {
    char buffer[4];
    std::size_t length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, 4, static_cast<UChar32>(c), error);
    out.append(buffer, error ? 0 : length);
}

// normalizeSpacesInto for a text that needs work.
void rebuildSpaces(std::string_view text, bool collapseInnerSpaces, std::string& out, std::string& scratch) {
    out.clear();

    std::string& rebuilt = scratch;
    rebuilt.clear();
    for (std::size_t i = 0; i < text.size();) {
        // A run of ASCII stays as it is, copied at once.
        const std::size_t run = asciiRunEnd(text, i);
        if (run > i) {
            rebuilt.append(text, i, run - i);
            i = run;
            continue;
        }
        const std::size_t start = i;
        const char32_t c = TextScan::nextScalar(text, i);
        if (c == 0x200B || c == 0xFEFF) continue;
        if (u_isUWhiteSpace(static_cast<UChar32>(c))) {
            rebuilt += ' ';
        } else if (c == 0xFFFD && !(i - start == 3 && text.compare(start, 3, "\xEF\xBF\xBD") == 0)) {
            appendScalar(rebuilt, c); // an ill-formed sequence becomes one replacement character
        } else {
            rebuilt.append(text, start, i - start);
        }
    }

    std::size_t begin = 0, end = rebuilt.size();
    while (begin < end) {
        std::size_t next = begin;
        if (!isTrimmedAtEdges(TextScan::nextScalar(rebuilt, next))) break;
        begin = next;
    }
    while (end > begin) {
        std::size_t previous = end;
        if (!isTrimmedAtEdges(TextScan::previousScalar(rebuilt, previous))) break;
        end = previous;
    }
    std::string_view trimmed(rebuilt.data() + begin, end - begin);
    if (!collapseInnerSpaces) {
        out.assign(trimmed);
        return;
    }

    // Runs of spaces become one space, counting characters: a space that a combining mark joins is
    // no plain space, and a space that a prepended mark joins is none either.
    bool previousIsSpace = false;
    for (std::size_t i = 0; i < trimmed.size();) {
        // ASCII other than the space neither joins nor extends a neighbour: such a run is copied at once.
        const std::size_t run = asciiRunEnd(trimmed, i, true);
        if (run > i) {
            out.append(trimmed, i, run - i);
            previousIsSpace = false;
            i = run;
            continue;
        }
        const std::size_t start = i;
        const char32_t c = TextScan::nextScalar(trimmed, i);
        if (c == ' ') {
            std::size_t after = i;
            const bool extended = after < trimmed.size() && TextScan::extendsPrevious(TextScan::nextScalar(trimmed, after));
            if (previousIsSpace && !extended) continue;
            out += ' ';
            previousIsSpace = !extended;
            continue;
        }
        out.append(trimmed.substr(start, i - start));
        previousIsSpace = false;
        if (TextScan::joinsNext(c) && i < trimmed.size() && trimmed[i] == ' ') {
            // The space belongs to this character; copy it so that it is not taken for a space.
            out += ' ';
            ++i;
        }
    }
}

} // namespace

std::string normalizeSpaces(std::string text, bool collapseInnerSpaces) {
    if (needsNoWork(text, collapseInnerSpaces)) return text;
    std::string out, scratch;
    rebuildSpaces(text, collapseInnerSpaces, out, scratch);
    return out;
}

void normalizeSpacesInto(std::string_view text, bool collapseInnerSpaces, std::string& out, std::string& scratch) {
    if (needsNoWork(text, collapseInnerSpaces)) out.assign(text);
    else rebuildSpaces(text, collapseInnerSpaces, out, scratch);
}

std::optional<std::string> clampToCellLimit(std::string_view text) {
    if (text.size() <= cellLimitUnits) return std::nullopt; // fewer than 32,768 bytes always fit
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = TextScan::nextScalar(text, i);
        units += c >= 0x10000 ? 2 : 1;
        // A scalar of two units that would cross the limit is left out whole.
        if (units > cellLimitUnits) return std::string(text.substr(0, start));
    }
    return std::nullopt;
}

} // namespace Corvalen::TextParsing
