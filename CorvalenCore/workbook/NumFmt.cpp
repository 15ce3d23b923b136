/*
 * Classifies number formats as date, time, duration or plain, and maps a few exact codes to
 * built-in ids. dateKind lower-cases the code, drops the AM/PM markers, splits the rest into
 * grapheme clusters and scans them into a list of y, d, h, m and s tokens, skipping quoted text,
 * escaped characters and bracket contents other than elapsed-time units; the token list then
 * decides the kind. Section separators are not special, so all sections feed one token list.
 * builtinDateKind answers the same question for built-in ids from a fixed switch.
 */
#include "workbook/NumFmt.h"

#include "platform/UnicodeText.h"

#include <memory>
#include <string>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <vector>

namespace Corvalen::NumFmt {

namespace {

// One date or time letter; bracketed marks a run such as [h] or [mm], which counts as elapsed
// time.
struct Token {
    char letter;
    bool bracketed;
};

// Builds a new string rather than erasing in place; the search resumes after each removed match,
// so matches never overlap.
void removeAll(std::string& s, std::string_view what) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, from)) {
        out.append(s, from, at - from);
        from = at + what.size();
    }
    out.append(s, from, std::string::npos);
    s = std::move(out);
}

// The text as extended grapheme clusters, each given as its character when it is one ASCII
// character and as -1 otherwise (no other cluster means anything to the scan).
std::vector<int> clusters(std::string_view text) {
    std::vector<int> out;
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    // Pure ASCII needs no break iterator: every byte is its own cluster except CR LF.
    if (ascii) {
        out.reserve(text.size());
        std::size_t i = 0;
        while (i < text.size()) {
            // CR LF is one cluster.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                out.push_back(-1);
                i += 2;
            } else {
                out.push_back(static_cast<unsigned char>(text[i++]));
            }
        }
        return out;
    }
    const icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {
        // Without an iterator each UTF-16 unit becomes its own entry, so a surrogate pair gives
        // two -1 entries instead of one.
        for (int32_t k = 0; k < u.length(); ++k) out.push_back(u[k] < 0x80 ? u[k] : -1);
        return out;
    }
    it->setText(u);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.push_back(end - start == 1 && u[start] < 0x80 ? u[start] : -1);
    return out;
}

} // namespace

// Any id not listed, custom ids included, gives none here.
DateKind builtinDateKind(std::int64_t id) {
    switch (id) {
    case 14: case 15: case 16: case 17: case 22:
    case 27: case 28: case 29: case 30: case 31: case 34: case 35: case 36:
    case 50: case 51: case 52: case 53: case 54: case 55: case 56: case 57: case 58:
        return DateKind::date;
    case 18: case 19: case 20: case 21: case 45: case 47:
        return DateKind::time;
    case 46:
        return DateKind::duration;
    default:
        return DateKind::none;
    }
}

DateKind dateKind(std::string_view formatCode) {
    std::string code = UnicodeText::lowercased(formatCode);
    // "General" and "Standard" in any case, and the empty code, are plain.
    if (code.empty() || code == "general" || code == "standard") return DateKind::none;
    // Removed before scanning so the a, m and p of these markers are not read as date letters;
    // "h:mm am/pm" becomes "h:mm ".
    removeAll(code, "am/pm");
    removeAll(code, "a/p");

    const std::vector<int> chars = clusters(code);
    std::vector<Token> tokens;
    bool quoted = false, skip = false;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const int c = chars[i];
        // The cluster after a backslash, underscore or asterisk is ignored, whatever it is.
        if (skip) {
            skip = false;
        } else if (quoted) {
            if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            skip = true;
        } else if (c == '[') {
            std::size_t close = i + 1;
            while (close < chars.size() && chars[close] != ']') ++close;
            if (close > i + 1) {
                const int first = chars[i + 1];
                bool same = true;
                for (std::size_t k = i + 2; k < close; ++k)
                    if (chars[k] != first) same = false;
                // Only a run of one repeated letter counts: "[h]" and "[mm]" become bracketed
                // tokens, while "[red]" or "[>100]" add nothing.
                if (same && (first == 'h' || first == 'm' || first == 's')) tokens.push_back({static_cast<char>(first), true});
            }
            // The loop's ++i then steps past the bracket; with no closing bracket the scan ends
            // here.
            i = close; // the closing bracket, or the end
        } else if (c == 'y' || c == 'd' || c == 'h' || c == 's' || c == 'm') {
            // Repeats of one unbracketed letter collapse into one token, so "yyyy" gives one y; a
            // repeat after a bracketed token starts a new token.
            if (tokens.empty() || tokens.back().letter != c || tokens.back().bracketed)
                tokens.push_back({static_cast<char>(c), false});
        }
    }

    bool date = false, time = false, elapsed = false;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const Token t = tokens[k];
        switch (t.letter) {
        case 'y':
        case 'd': date = true; break;
        case 'h':
        case 's':
            time = true;
            if (t.bracketed) elapsed = true;
            break;
        // Separators are not tokens, so m is judged by its neighbouring letters: after h or before
        // s it is minutes ("h:mm", "mm:ss"), otherwise month ("mm/dd/yy").
        case 'm':
            if (t.bracketed) {
                time = elapsed = true;
            } else if (k > 0 && tokens[k - 1].letter == 'h') {
                time = true;
            } else if (k + 1 < tokens.size() && tokens[k + 1].letter == 's') {
                time = true;
            } else {
                date = true;
            }
            break;
        default: break;
        }
    }
    // Date wins over any time part, so "yyyy-mm-dd hh:mm" is date; elapsed wins over plain time,
    // so "[h]:mm:ss" is duration.
    if (date) return DateKind::date;
    if (elapsed) return DateKind::duration;
    if (time) return DateKind::time;
    return DateKind::none;
}

// An exact, case-sensitive match against nine codes, so "general" or "0.0" give nothing.
std::optional<std::int64_t> builtinId(std::string_view code) {
    struct Entry {
        std::string_view code;
        std::int64_t id;
    };
    static constexpr Entry table[] = {{"General", 0}, {"0", 1},   {"0.00", 2},      {"#,##0", 3}, {"#,##0.00", 4},
                                      {"0%", 9},      {"0.00%", 10}, {"mm-dd-yy", 14}, {"@", 49}};
    for (const Entry& e : table)
        if (e.code == code) return e.id;
    return std::nullopt;
}

} // namespace Corvalen::NumFmt
