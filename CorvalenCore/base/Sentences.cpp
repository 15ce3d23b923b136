/*
 * Builds user-facing sentences from a Reason's text, advice and namesFile flag. clause turns a
 * sentence into a part that can sit inside another, closed ends one, and wrapped, aboutFile and
 * labelled join a head or file name to a reason. adviceAfter appends the advice. Outside text such
 * as file names passes through visibleText.
 */
#include "base/Sentences.h"

#include "base/VisibleText.h"

#include <array>
#include <utility>

namespace Corvalen::Sentences {

namespace {

constexpr std::string_view ellipsisUTF8 = "\xE2\x80\xA6";

bool isAsciiCapital(char c) { return c >= 'A' && c <= 'Z'; }
bool isAsciiSmall(char c) { return c >= 'a' && c <= 'z'; }

std::string_view withoutTrailingSpace(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) text.remove_suffix(1);
    return text;
}

// Words that are names wherever they stand in this system's sentences.
bool isNameWord(std::string_view word) {
    // Matched exactly, with their capital, so that clause leaves them capitalised.
    static constexpr std::array<std::string_view, 14> names{"Corvalen", "Excel",   "Convert", "Merge", "Split",
                                                            "Compare",  "Clean",   "Find",    "Stack", "Replace",
                                                            "Linux",    "Windows", "Mac",     "Unicode"};
    for (std::string_view name : names)
        if (word == name) return true;
    return false;
}

// The advice after a reason: a space and the advice, or nothing.
std::string adviceAfter(std::string_view advice) {
    advice = withoutTrailingSpace(advice);
    return advice.empty() ? std::string() : " " + closed(advice);
}

} // namespace

Reason aboutItsFile(std::string_view file, std::string_view rest, std::string advice) {
    return Reason{visibleText(file) + std::string(rest), std::move(advice), true};
}

std::string quoted(std::string_view name) { return "\"" + visibleText(name) + "\""; }

std::string whole(const Reason& reason) {
    if (reason.advice.empty()) return reason.text;
    return closed(reason.text) + " " + reason.advice;
}

std::string clause(std::string_view text) {
    text = withoutTrailingSpace(text);
    // "Too large." becomes "too large", but a closing ".." or "..." is kept.
    if (text.ends_with('.') && !text.ends_with("..")) text.remove_suffix(1);
    std::string out(text);
    std::size_t letters = 0;
    while (letters < text.size() && (isAsciiCapital(text[letters]) || isAsciiSmall(text[letters]))) ++letters;
    const bool wordEnds = letters == text.size() || text[letters] == ' ' || text[letters] == ',';
    // Only a first word of ASCII letters that ends at a space, a comma or the end is lowered:
    // "Damaged header" becomes "damaged header", while "Part2 missing" and "Excel refused" stay.
    if (letters == 0 || !wordEnds || !isAsciiCapital(text[0])) return out;
    const std::string_view word = text.substr(0, letters);
    for (std::size_t i = 1; i < word.size(); ++i)
        if (!isAsciiSmall(word[i])) return out; // "CSV", "LibreOffice": names
    if (!isNameWord(word)) out[0] = static_cast<char>(out[0] - 'A' + 'a');
    return out;
}

std::string closed(std::string_view text) {
    text = withoutTrailingSpace(text);
    // Empty text and text ending in the UTF-8 ellipsis count as already closed.
    const bool ends = text.empty() || text.ends_with('.') || text.ends_with('!') || text.ends_with('?') ||
                      text.ends_with(ellipsisUTF8);
    return ends ? std::string(text) : std::string(text) + ".";
}

std::string wrapped(std::string_view head, const Reason& inner, std::string_view advice) {
    const std::string body = clause(inner.text);
    std::string out;
    if (body.empty()) {
        // Nothing to wrap: the head ends the sentence instead of a colon before nothing.
        std::string_view bare = withoutTrailingSpace(head);
        while (bare.ends_with(':')) bare = withoutTrailingSpace(bare.substr(0, bare.size() - 1));
        // Example: the head "The result could not be saved: " with an empty reason gives "The
        // result could not be saved."
        out = std::string(bare) + ".";
    } else {
        out = std::string(head) + body + ".";
    }
    // The inner reason's own advice wins over the advice passed in.
    return out + adviceAfter(inner.advice.empty() ? advice : std::string_view(inner.advice));
}

std::string aboutFile(std::string_view file, const Reason& reason, bool bracketed) {
    const std::string shown = visibleText(file);
    // With nothing to say, only the name is given, as in "Book.xlsx."
    if (withoutTrailingSpace(reason.text).empty() && withoutTrailingSpace(reason.advice).empty()) return closed(shown);
    // The reason already begins with the file's name, so it is used whole.
    if (reason.namesFile) return closed(reason.text) + adviceAfter(reason.advice);
    if (!bracketed) return wrapped(shown + ": ", reason);
    // Example: "A part is larger than 4 GB." gives "Book.xlsx (a part is larger than 4 GB).";
    // unbracketed it gives "Book.xlsx: a part is larger than 4 GB."
    return shown + " (" + clause(reason.text) + ")." + adviceAfter(reason.advice);
}

std::string labelled(std::string_view label, std::string_view file, const Reason& reason) {
    // A sentence that names its file is set off from the label by a colon; any other sentence
    // starts with the file's name and follows after a space.
    if (reason.namesFile) return std::string(label) + ": " + aboutFile(file, reason);
    return std::string(label) + " " + aboutFile(file, reason);
}

} // namespace Corvalen::Sentences
