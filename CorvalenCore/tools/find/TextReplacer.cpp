/*
 * Finds and replaces text either as a plain search or as an ICU regular expression, chosen once by
 * the constructor from the options. Plain search compares against the text key of the find string.
 * It uses byte loops for case-sensitive or all-ASCII searches and a literal case-insensitive regex
 * otherwise. Regex search runs each test under its own deadline and a shared RegexBudget that
 * records time-outs and the texts they hid. replaceInFormula splits a formula into segments,
 * rewrites only editable ones and flags hits it had to leave alone. formulaNameGuard then checks
 * that the result still names known sheets and tables.
 */
#include "tools/find/TextReplacer.h"

#include "base/CorvalenError.h"
#include "platform/UnicodeText.h"
#include "sheet/FormulaText.h"
#include "tools/find/RegexSearch.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <chrono>

namespace Corvalen {

namespace {

bool isASCII(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Decodes the first UTF-8 character; lastCodePoint below decodes the last one, stepping back from
// the end.
UChar32 firstCodePoint(std::string_view text) {
    std::int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
    return c;
}

UChar32 lastCodePoint(std::string_view text) {
    auto i = static_cast<std::int32_t>(text.size());
    UChar32 c = 0;
    U8_PREV(text.data(), 0, i, c);
    return c;
}

// A character that a plain search in formula code must not continue.
bool isWordCharacter(UChar32 c) { return c == '_' || u_isalpha(c) || u_isdigit(c); }

// Whether a match ending at `end` would split a character from the marks that belong to it.
bool splitsCharacter(std::string_view text, std::size_t end) {
    // An ASCII byte or the end of text never splits. For example, in "e" followed by U+0301, a
    // match of "e" ends at the combining accent, so it splits.
    if (end >= text.size() || static_cast<unsigned char>(text[end]) < 0x80) return false;
    return u_hasBinaryProperty(firstCodePoint(text.substr(end)), UCHAR_GRAPHEME_EXTEND);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // ASCII pairs compare byte by byte after lowering. Anything else goes through ICU default case
    // folding, which can find strings of different byte length equal.
    if (isASCII(a) && isASCII(b)) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
        }
        return true;
    }
    const auto ua = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())));
    const auto ub = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())));
    return ua.caseCompare(ub, U_FOLD_CASE_DEFAULT) == 0;
}

} // namespace

void RegexBudget::hide(std::string_view text) {
    // Stores only a prefix of the text, measured by graphemePrefixBytes with hiddenPrefix.
    // findReplace counts the stored entries as cells not searched.
    hidden.emplace(text.substr(0, UnicodeText::graphemePrefixBytes(text, hiddenPrefix)));
}

// Every failure here is an invalid-options error, so a bad pattern stops the run before any
// workbook is opened.
TextReplacer::TextReplacer(FindOptions options) : budget(std::make_shared<RegexBudget>()), o(std::move(options)) {
    if (o.find.empty()) throw CorvalenError::invalidOptions("Type the text to find.");
    if (o.regex) {
        // Whole-cell regex wraps the pattern in a group so all alternatives are anchored together:
        // "a|b" becomes "^(?:a|b)$", not "^a|b$".
        const std::string pattern = o.wholeCell ? "^(?:" + o.find + ")$" : o.find;
        re_ = RegexSearch::compile(pattern, !o.matchCase);
        if (!re_) throw CorvalenError::invalidOptions("The search pattern is not a valid regular expression.");
        return;
    }
    needle_ = UnicodeText::textKey(o.find);
    // asciiLowerNeedle_ stays empty for a needle with any non-ASCII byte, and the byte loops read
    // that as a signal to use the ICU path.
    if (isASCII(needle_)) {
        for (const char c : needle_) asciiLowerNeedle_ += lowerASCII(c);
    }
    if (!o.matchCase) literal_ = RegexSearch::compile(needle_, true, true);
    std::string guarded;
    // The guards keep "Sum" from matching inside "CHECKSUM" or after "x.", and keep "A1" from
    // matching the start of "A10". A needle that starts or ends with punctuation gets no guard on
    // that side.
    if (isWordCharacter(firstCodePoint(needle_))) guarded += "(?<![A-Za-z0-9_.])";
    guarded += escapedPattern(needle_);
    if (isWordCharacter(lastCodePoint(needle_))) guarded += "(?![A-Za-z0-9_])";
    guarded_ = RegexSearch::compile(guarded, !o.matchCase);
    // Escaped text always compiles; should it not, the search refuses to start rather than fail later.
    if (!guarded_ || (!literal_ && !o.matchCase))
        throw CorvalenError::invalidOptions("The search pattern is not a valid regular expression.");
}

TextReplacer::Result TextReplacer::replace(std::string_view text, bool budgeted) const {
    return re_ ? replaceRegex(text, budgeted) : replacePlain(text);
}

// Searches the text key of the input, so the output is built from that canonical form. A result
// equal to either the input or its key counts as no change.
TextReplacer::Result TextReplacer::replacePlain(std::string_view text) const {
    std::string canonical;
    std::string_view t = text;
    if (!UnicodeText::isTextKey(text)) {
        canonical = UnicodeText::textKey(text);
        t = canonical;
    }
    if (o.wholeCell) {
        const bool equal = o.matchCase ? t == needle_ : equalIgnoringCase(t, needle_);
        // Whole-cell mode replaces only an exact or case-folded match and reports one occurrence;
        // a replacement equal to the cell is no change.
        if (!equal || o.replace == text || o.replace == t) return {};
        return {o.replace, false, 1};
    }
    const bool ascii = !asciiLowerNeedle_.empty() && isASCII(t);
    // Case-insensitive search with a non-ASCII needle or text goes to ICU's literal matcher. The
    // byte loop below handles case-sensitive search and all-ASCII case-insensitive search.
    if (!o.matchCase && !ascii) {
        Result result;
        result.text = replaceLiterally(*literal_, t, result.occurrences);
        return result;
    }

    std::string out;
    std::size_t last = 0;
    std::size_t at = 0;
    bool any = false;
    std::int64_t occurrences = 0;
    const std::size_t n = needle_.size();
    while (at + n <= t.size()) {
        std::size_t found = std::string_view::npos;
        if (o.matchCase) {
            found = t.find(needle_, at);
            // A case-sensitive hit that would leave combining marks behind is skipped, and the
            // search resumes one byte past its start.
            if (found != std::string_view::npos && splitsCharacter(t, found + n)) {
                at = found + 1;
                continue;
            }
        } else {
            const char first = asciiLowerNeedle_[0];
            for (std::size_t i = at; i + n <= t.size(); ++i) {
                if (lowerASCII(t[i]) != first) continue;
                std::size_t k = 1;
                while (k < n && lowerASCII(t[i + k]) == asciiLowerNeedle_[k]) ++k;
                if (k == n) {
                    found = i;
                    break;
                }
            }
        }
        if (found == std::string_view::npos) break;
        if (!any) out.reserve(t.size() + o.replace.size());
        any = true;
        ++occurrences;
        out.append(t.substr(last, found - last));
        out.append(o.replace);
        // Matches do not overlap. For example, "aa" in "aaa" is replaced once at offset 0, and the
        // scan resumes at offset 2, where too few bytes remain.
        last = at = found + n;
    }
    if (!any) return {};
    out.append(t.substr(last));
    if (out == text || out == t) return {};
    return {std::move(out), false, occurrences};
}

// Runs without a deadline or cancel poll. occurrences grows only when the result differs from the
// input, so an unchanged result reports nothing.
std::optional<std::string> TextReplacer::replaceLiterally(RegexSearch& search, std::string_view text,
                                                        std::int64_t& occurrences) const {
    std::string out;
    std::size_t last = 0;
    bool any = false;
    std::int64_t found = 0;
    search.forEachMatch(text, std::nullopt, nullptr, [&](std::span<const std::int64_t> g) {
        any = true;
        ++found;
        out.append(text.substr(last, static_cast<std::size_t>(g[0]) - last));
        out.append(o.replace);
        last = static_cast<std::size_t>(g[1]);
    });
    if (!any) return std::nullopt;
    out.append(text.substr(last));
    if (out == text) return std::nullopt;
    occurrences += found;
    return out;
}

TextReplacer::Result TextReplacer::replaceRegex(std::string_view text, bool budgeted) const {
    // Once the budget is spent, budgeted calls are not run at all. They are only counted in
    // notTested and marked slow with no text.
    if (budgeted && budget->isSpent()) {
        ++budget->notTested;
        return {std::nullopt, true};
    }
    // Each test gets its own deadline of secondsPerTest from now, independent of earlier tests.
    const auto deadline = RegexSearch::Clock::now() +
                          std::chrono::duration_cast<RegexSearch::Clock::duration>(
                              std::chrono::duration<double>(RegexBudget::secondsPerTest));
    std::string out;
    std::size_t last = 0;
    bool any = false;
    std::int64_t occurrences = 0;
    const auto end = re_->forEachMatch(text, deadline, budget->isCancelled ? &budget->isCancelled : nullptr,
                                       [&](std::span<const std::int64_t> g) {
                                           any = true;
                                           ++occurrences;
                                           out.append(text.substr(last, static_cast<std::size_t>(g[0]) - last));
                                           appendExpanded(out, o.replace, text, g);
                                           last = static_cast<std::size_t>(g[1]);
                                       });
    if (end == RegexSearch::End::cancelled) throw CorvalenError::cancelled();
    // A time-out discards the partial output, and only budgeted calls count toward timeouts.
    if (end == RegexSearch::End::timedOut) {
        if (budgeted) ++budget->timeouts;
        return {std::nullopt, true};
    }
    if (!any) return {};
    out.append(text.substr(last));
    if (out == text) return {};
    return {std::move(out), false, occurrences};
}

bool TextReplacer::mayOccur(std::string_view text) const {
    // A cheap prefilter that answers no only when an ASCII text surely lacks the needle. Any
    // non-ASCII text, or a non-ASCII needle when case is ignored, counts as a possible match.
    if (o.matchCase) return text.find(needle_) != std::string_view::npos || !isASCII(text);
    if (asciiLowerNeedle_.empty() || !isASCII(text)) return true;
    const std::size_t n = asciiLowerNeedle_.size();
    for (std::size_t i = 0; i + n <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < n && lowerASCII(text[i + k]) == asciiLowerNeedle_[k]) ++k;
        if (k == n) return true;
    }
    return false;
}

// Only reports whether the word-guarded pattern matches anywhere; it runs with no deadline.
bool TextReplacer::guardedMatch(std::string_view segment) const {
    bool any = false;
    guarded_->forEachMatch(segment, std::nullopt, nullptr, [&](std::span<const std::int64_t>) { any = true; });
    return any;
}

TextReplacer::FormulaResult TextReplacer::replaceInFormula(std::string_view formula) const {
    FormulaResult result;
    std::optional<std::string> replaced;
    // Whole-cell mode tests the full formula as one budgeted value, and a time-out adds the
    // formula to the hidden list.
    if (o.wholeCell) {
        auto whole = replace(formula, true);
        if (whole.slow) budget->hide(formula);
        if (!whole.text) return result;
        replaced = std::move(whole.text);
        result.occurrences = whole.occurrences;
    } else {
        // A plain search that cannot occur anywhere in the text cannot occur in any of its segments.
        if (!re_ && !mayOccur(formula)) return result;
        const NameSet* names = o.changeNamesInFormulas ? nullptr : &protectedNames;
        const auto segments = FormulaRewriter::splitSegments(formula, names);
        if (segments.empty()) return result;
        std::string joined;
        joined.reserve(formula.size() + o.replace.size());
        bool changed = false;
        for (const auto& segment : segments) {
            // In plain mode, editable segments are rewritten with the word-guarded pattern, so a
            // needle inside a longer name is left alone.
            if (segment.editable) {
                std::optional<std::string> text;
                if (re_) {
                    auto r = replace(segment.text, true);
                    if (r.slow) budget->hide(segment.text);
                    text = std::move(r.text);
                    if (text) result.occurrences += r.occurrences;
                } else {
                    text = replaceLiterally(*guarded_, segment.text, result.occurrences);
                }
                if (text) {
                    changed = true;
                    joined += *text;
                } else {
                    joined += segment.text;
                }
                continue;
            }
            // Segments that may not be edited are copied unchanged but still tested, so the caller
            // can report text that was left alone. In regex mode this test spends budget time like
            // any other.
            joined += segment.text;
            if (segment.text.empty()) continue;
            bool hit = false;
            if (re_) {
                auto r = replace(segment.text, true);
                if (r.slow) budget->hide(segment.text);
                hit = r.text.has_value();
            } else {
                hit = guardedMatch(segment.text);
            }
            if (!hit) continue;
            const char first = segment.text.front();
            // A segment starting with a double quote is a quoted-text hit. One starting with
            // anything but a single quote or "[" counts as a name hit.
            if (first == '"') {
                result.quotedHit = true;
            } else if (first != '\'' && first != '[') {
                result.nameHit = true;
            }
        }
        // When no editable segment changed, valid and text keep their defaults, and only the hit
        // flags set above carry information.
        if (!changed) return result;
        replaced = std::move(joined);
    }
    // A rewrite that yields the same formula reports no occurrences and no text.
    if (*replaced == formula) {
        result.occurrences = 0;
        return result;
    }
    // The new formula must have balanced delimiters. When names may change, it must also still
    // refer only to known sheets and tables.
    result.valid = FormulaRewriter::isBalanced(*replaced) && (!o.changeNamesInFormulas || formulaNameGuard(*replaced));
    result.text = std::move(replaced);
    return result;
}

bool TextReplacer::formulaNameGuard(std::string_view formula) const {
    // With no known sheet names, the guard accepts everything. Otherwise every sheet a reference
    // names, except external ones starting with "[", must be a known sheet, compared
    // case-insensitively.
    if (sheetNames.empty()) return true;
    bool accepted = true;
    // Looks at every sheet a reference names and changes nothing.
    auto checkReferenceNames = [&](RefToken& token) {
        for (const auto& sheet : token.sheets) {
            if (!sheet.empty() && sheet.front() == '[') continue;
            if (!sheetNames.contains(UnicodeText::caseInsensitiveKey(sheet))) accepted = false;
        }
        return RefEdit::keep();
    };
    FormulaRewriter::visitReferences(formula, checkReferenceNames);
    if (!accepted) return false;

    auto isNameByte = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '\\' || c == '_';
    };
    // Then scans outside string literals, where a doubled quote stays inside the string, for a
    // name written directly before "[". That name must be a known table unless it starts with a
    // digit, and the bracketed part is skipped by depth. For example, "Sales[[#Headers],[Amount]]"
    // needs "Sales" in tableNameSet, and the scan resumes after the final "]".
    std::size_t i = 0;
    while (i < formula.size()) {
        const char c = formula[i];
        if (c == '"') {
            ++i;
            while (i < formula.size()) {
                if (formula[i] == '"') {
                    if (i + 1 < formula.size() && formula[i + 1] == '"') {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            // Steps past the closing quote; an unclosed string runs to the end of the formula.
            ++i;
            continue;
        }
        if (c == '[' && i > 0 && isNameByte(formula[i - 1])) {
            std::size_t start = i;
            while (start > 0 && isNameByte(formula[start - 1])) --start;
            const auto name = formula.substr(start, i - start);
            if (!(name.front() >= '0' && name.front() <= '9') &&
                !tableNameSet.contains(UnicodeText::caseInsensitiveKey(name))) {
                return false;
            }
            int depth = 0;
            while (i < formula.size()) {
                if (formula[i] == '[') ++depth;
                if (formula[i] == ']' && --depth == 0) break;
                ++i;
            }
            ++i;
            continue;
        }
        ++i;
    }
    return true;
}

} // namespace Corvalen
