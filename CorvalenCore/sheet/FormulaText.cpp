/*
 * Helpers over formula text that sit beside the rewriter. shift moves the relative references of a
 * shared formula by fixed offsets through the tokenizer's transform, while scan and
 * visitReferences run transform only for its flags. splitSegments cuts a formula into editable
 * code and untouchable literals, bracket groups and names, and isBalanced checks that every
 * delimiter closes. splitSegments and isBalanced walk the bytes with their own small state
 * machines rather than the tokenizer. splitSegments hands each run of code to flushCodeSegment,
 * which splits out protected words when a name set is given.
 */
#include "sheet/FormulaText.h"

#include "platform/UnicodeText.h"
#include "workbook/A1.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace Corvalen::FormulaRewriter {

namespace {

// Text is walked by bytes below: every delimiter is ASCII and every byte of a multi-byte
// character is >= 0x80, so byte and scalar walks cut in the same places, and ill-formed bytes
// are carried through untouched.
bool isIdentifierScalarByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '\\' ||
           c == '_' || c >= 0x80;
}

// Digits and '.' may continue a word but never start one, so a number such as 12.5 is not taken
// for a name.
bool canStartWord(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\\' || c == '_' || c >= 0x80;
}

// An overflow-checked add, after which the result must lie in 1..limit. Row 3 moved by -5 gives -2
// and fails, as does any value past limit.
std::optional<std::int64_t> moved(std::int64_t value, std::int64_t offset, std::int64_t limit) {
    std::int64_t sum;
    if (__builtin_add_overflow(value, offset, &sum) || sum < 1 || sum > limit) return std::nullopt;
    return sum;
}

// Tabs and Unicode space separators (Zs); line breaks are not trimmed.
bool isTrimmedSpace(UChar32 c) { return c == '\t' || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR); }

std::string_view trimmed(std::string_view text) {
    // Decodes UTF-8 from both ends with ICU's macros. An ill-formed sequence yields a negative
    // scalar, which isTrimmedSpace rejects, so trimming stops there.
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0, end = length;
    while (begin < end) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, end, c);
        if (!isTrimmedSpace(c)) break;
        begin = next;
    }
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(s, begin, previous, c);
        if (!isTrimmedSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

} // namespace

std::optional<std::string> shift(std::string_view text, std::int64_t rowOffset, std::int64_t columnOffset) {
    // Zero offsets move nothing, so the text is copied without being tokenized, even when it would
    // not parse.
    if (rowOffset == 0 && columnOffset == 0) return std::string(text);
    // The short transform overload runs with empty name and table sets, so only references can
    // change.
    auto result = transform(text, [&](RefToken& token) { return shiftReference(token, rowOffset, columnOffset); });
    if (result.flags.contains(TransformFlags::unconvertible)) return std::nullopt;
    return std::move(result.text);
}

RefEdit shiftReference(RefToken& token, std::int64_t rowOffset, std::int64_t columnOffset) {
    if (token.isName()) return RefEdit::keep();
    const auto moveRow = [&](std::int64_t& row, bool absolute) {
        // $ parts never move; only relative rows and columns take the offset.
        if (absolute) return true;
        const auto r = moved(row, rowOffset, A1::maxRows);
        if (r) row = *r;
        return r.has_value();
    };
    const auto moveColumn = [&](std::int64_t& column, bool absolute) {
        if (absolute) return true;
        const auto c = moved(column, columnOffset, A1::maxColumns);
        if (c) column = *c;
        return c.has_value();
    };
    bool ok = true;
    switch (token.kind) {
    case RefToken::Kind::cell:
        // B2 with rowOffset 3 and columnOffset -1 becomes A5, and $B$2 stays as it is. A1 with
        // columnOffset -1 fails, since column 0 is off the sheet.
        ok = moveRow(token.r1, token.absR1) && moveColumn(token.c1, token.absC1);
        token.r2 = token.r1;
        token.c2 = token.c1;
        break;
    case RefToken::Kind::range:
        ok = moveRow(token.r1, token.absR1) && moveColumn(token.c1, token.absC1) && moveRow(token.r2, token.absR2) &&
             moveColumn(token.c2, token.absC2);
        break;
    case RefToken::Kind::rowRange:
        ok = moveRow(token.r1, token.absR1) && moveRow(token.r2, token.absR2);
        break;
    case RefToken::Kind::colRange:
        ok = moveColumn(token.c1, token.absC1) && moveColumn(token.c2, token.absC2);
        break;
    }
    // One part off the sheet fails the token, and shift then returns nothing for the whole
    // formula.
    if (!ok) return RefEdit::fail();
    // Always rewritten, so lower-case letters come out in upper case.
    return RefEdit::replace(std::nullopt, referenceText(token));
}

// Only the flags are kept; any text the visitor's edits produce is discarded.
TransformFlags visitReferences(std::string_view text, RefAction visitor) { return transform(text, visitor).flags; }

TransformFlags scan(std::string_view text) {
    // Every reference is kept and every table is empty, so the flags can report an external
    // workbook reference but never a rewrite or an unconvertible formula.
    return transform(text, [](RefToken&) { return RefEdit::keep(); }).flags;
}

bool referencesExternalWorkbook(std::string_view text) {
    return scan(text).contains(TransformFlags::externalReference);
}

std::vector<Segment> splitSegments(std::string_view text, const NameSet* protectedNames) {
    enum class State { code, string, quotedName, bracket };
    std::vector<Segment> segments;
    std::string collected;
    // code is the default state. string and quotedName end at their matching quote, and bracket
    // ends at the ']' that brings depth back to 0.
    State state = State::code;
    std::size_t depth = 0;
    bool literalNext = false;
    const auto closeLiteral = [&] {
        segments.push_back({std::move(collected), false});
        collected.clear();
        state = State::code;
    };
    for (const char ch : text) {
        switch (state) {
        case State::code:
            if (ch == '[') {
                // The code before a '[' is flushed as followed by a bracket, so a word ending it
                // is protected as a table name.
                flushCodeSegment(collected, true, protectedNames, segments);
                collected.assign(1, '[');
                depth = 1;
                literalNext = false;
                state = State::bracket;
            } else if (ch == '\'' || ch == '"') {
                flushCodeSegment(collected, false, protectedNames, segments);
                // A doubled quote inside a literal closes it and at once opens a new one. This
                // gives two adjacent segments that still join back to the same text.
                collected = ch;
                state = ch == '"' ? State::string : State::quotedName;
            } else {
                collected += ch;
            }
            break;
        case State::string:
        case State::quotedName:
            collected += ch;
            if (ch == (state == State::string ? '"' : '\'')) closeLiteral();
            break;
        case State::bracket:
            collected += ch;
            // Inside a bracket group an apostrophe escapes the next byte, so an escaped '[' or ']'
            // does not change the depth.
            if (literalNext) {
                literalNext = false;
            } else if (ch == '\'') {
                literalNext = true;
            } else if (ch == '[') {
                ++depth;
            } else if (ch == ']' && --depth == 0) {
                closeLiteral();
            }
            break;
        }
    }
    // Code left at the end is flushed with no bracket after it.
    if (state == State::code) flushCodeSegment(collected, false, protectedNames, segments);
    else if (!collected.empty()) segments.push_back({std::move(collected), false}); // never closed
    return segments;
}

void flushCodeSegment(std::string& collected, bool followedByBracket, const NameSet* protectedNames,
                      std::vector<Segment>& segments) {
    // Empty code makes no segment.
    if (collected.empty()) return;
    // Without a name set, the whole run is one editable segment.
    if (!protectedNames) {
        segments.push_back({std::move(collected), true});
        collected.clear();
        return;
    }
    const std::string_view code = collected;
    std::string running;
    // Pushes the editable text gathered so far, then the word as its own non-editable segment, so
    // segments stay in text order.
    const auto protect = [&](std::string_view word) {
        if (!running.empty()) segments.push_back({std::move(running), true});
        running.clear();
        segments.push_back({std::string(word), false});
    };
    for (std::size_t k = 0; k < code.size();) {
        const auto c = static_cast<unsigned char>(code[k]);
        // A word begins only where the previous byte cannot continue an identifier, so the letters
        // in 12abc stay in the number's run.
        const bool wordStart =
            canStartWord(c) && (k == 0 || !isIdentifierScalarByte(static_cast<unsigned char>(code[k - 1])));
        if (!wordStart) {
            running += code[k++];
            continue;
        }
        std::size_t end = k;
        while (end < code.size() && isIdentifierScalarByte(static_cast<unsigned char>(code[end]))) ++end;
        const std::string_view word = code.substr(k, end - k);
        const int next = end < code.size() ? static_cast<unsigned char>(code[end]) : -1;
        // The checks run in order. A following '!' or '[' protects the word first, and a word
        // before '(' stays editable even when the name set holds it.
        if (next == '!' || next == '[') protect(word);      // a sheet or a table name
        else if (next == '(') running += word;              // a function name stays editable
        else if (next == -1 && followedByBracket) protect(word); // a table name before its bracket group
        else if (protectedNames->count(UnicodeText::caseInsensitiveKey(word))) protect(word);
        else running += word;
        k = end;
    }
    if (!running.empty()) segments.push_back({std::move(running), true});
    collected.clear();
}

bool isBalanced(std::string_view text) {
    // Leading and trailing tabs and space separators are ignored, and an all-space formula counts
    // as unbalanced.
    const std::string_view t = trimmed(text);
    if (t.empty()) return false;
    std::int64_t parens = 0, brackets = 0, braces = 0;
    bool inString = false, inQuotedName = false, literalNext = false;
    for (std::size_t k = 0; k < t.size(); ++k) {
        const char c = t[k];
        if (literalNext) {
            literalNext = false;
            continue;
        }
        if (inString) {
            if (c == '"') inString = false;
            continue;
        }
        if (inQuotedName) {
            if (c == '\'') inQuotedName = false;
            continue;
        }
        switch (c) {
        case '\'':
            // Inside brackets an apostrophe escapes the next character, so an apostrophe as the
            // last character has nothing to escape and fails. Outside brackets it opens a quoted
            // sheet name.
            if (brackets > 0) {
                if (k + 1 == t.size()) return false;
                literalNext = true;
            } else {
                inQuotedName = true;
            }
            break;
        // Doubled quotes need no special case, because they close and reopen the string and leave
        // the state as it was.
        case '"': inString = true; break;
        case '(': ++parens; break;
        case '[': ++brackets; break;
        case '{': ++braces; break;
        case ')': --parens; break;
        case ']': --brackets; break;
        case '}': --braces; break;
        default: break;
        }
        // A closer before its opener fails at once: )( is unbalanced even though its counts end at
        // 0.
        if (parens < 0 || brackets < 0 || braces < 0) return false;
    }
    // SUM(A1 ends with parens at 1 and fails, and an open string or quoted name fails as well.
    return !inString && !inQuotedName && !literalNext && parens == 0 && brackets == 0 && braces == 0;
}

} // namespace Corvalen::FormulaRewriter
