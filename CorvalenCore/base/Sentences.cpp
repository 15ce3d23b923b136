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
    static constexpr std::array<std::string_view, 14> names{"Corvalen", "Excel",   "Convert", "Merge", "Split",
                                                            "Compare",  "Clean",   "Find",    "Stack", "Replace",
                                                            "Linux",    "Windows", "Mac",     "Unicode"};
    for (std::string_view name : names)
        if (word == name) return true;
    return false;
}

// The first sentence of `text` and the rest: the split falls at a stop followed by a space and a
// capital, outside quotes and brackets (a quoted folder name may hold ". ").
std::pair<std::string_view, std::string_view> splitFirstSentence(std::string_view text) {
    bool quoted = false;
    int depth = 0;
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        else if (c == '(') ++depth;
        else if (c == ')' && depth > 0) --depth;
        else if ((c == '.' || c == '!' || c == '?') && !quoted && depth == 0 && text[i + 1] == ' ' &&
                 isAsciiCapital(text[i + 2]))
            return {text.substr(0, i + 1), text.substr(i + 2)};
    }
    return {text, {}};
}

bool namesFileExactly(std::string_view text, std::string_view file) {
    if (file.empty()) return false;
    constexpr std::string_view before = " \"'(";
    constexpr std::string_view after = " \"'):;,.!?";
    for (std::size_t at = text.find(file); at != std::string_view::npos; at = text.find(file, at + 1)) {
        const std::size_t end = at + file.size();
        const bool startsWord = at == 0 || before.find(text[at - 1]) != std::string_view::npos;
        const bool endsWord = end == text.size() || after.find(text[end]) != std::string_view::npos;
        if (startsWord && endsWord) return true;
    }
    return false;
}

} // namespace

std::string clause(std::string_view text, std::string_view name) {
    text = withoutTrailingSpace(text);
    if (text.ends_with('.') && !text.ends_with("..")) text.remove_suffix(1);
    std::string out(text);
    if (!name.empty() && text.starts_with(name)) return out;
    std::size_t letters = 0;
    while (letters < text.size() && (isAsciiCapital(text[letters]) || isAsciiSmall(text[letters]))) ++letters;
    const bool wordEnds = letters == text.size() || text[letters] == ' ' || text[letters] == ',';
    if (letters == 0 || !wordEnds || !isAsciiCapital(text[0])) return out;
    const std::string_view word = text.substr(0, letters);
    for (std::size_t i = 1; i < word.size(); ++i)
        if (!isAsciiSmall(word[i])) return out; // "CSV", "LibreOffice": names
    if (!isNameWord(word)) out[0] = static_cast<char>(out[0] - 'A' + 'a');
    return out;
}

std::string closed(std::string_view text) {
    text = withoutTrailingSpace(text);
    const bool ends = text.empty() || text.ends_with('.') || text.ends_with('!') || text.ends_with('?') ||
                      text.ends_with(ellipsisUTF8);
    return ends ? std::string(text) : std::string(text) + ".";
}

bool namesFile(std::string_view text, std::string_view file) {
    return namesFileExactly(text, file) || namesFileExactly(text, visibleText(file));
}

std::string wrapped(std::string_view head, std::string_view inner, std::string_view advice, std::string_view name) {
    const auto [first, rest] = splitFirstSentence(withoutTrailingSpace(inner));
    std::string body = clause(first, name);
    std::string out;
    if (body.empty()) {
        // Nothing to wrap: the head ends the sentence instead of a colon before nothing.
        std::string_view bare = withoutTrailingSpace(head);
        while (bare.ends_with(':')) bare = withoutTrailingSpace(bare.substr(0, bare.size() - 1));
        out = std::string(bare) + ".";
    } else {
        out = std::string(head) + body + ".";
    }
    if (!rest.empty()) out += " " + closed(rest);
    else if (!advice.empty()) out += " " + std::string(advice);
    return out;
}

std::string aboutFile(std::string_view file, std::string_view reason, bool bracketed) {
    if (withoutTrailingSpace(reason).empty()) return closed(file);
    if (namesFile(reason, file)) return closed(reason);
    if (!bracketed) return wrapped(std::string(file) + ": ", reason);
    const auto [first, rest] = splitFirstSentence(withoutTrailingSpace(reason));
    std::string out = std::string(file) + " (" + clause(first) + ").";
    if (!rest.empty()) out += " " + closed(rest);
    return out;
}

std::string labelled(std::string_view label, std::string_view file, std::string_view reason) {
    if (namesFile(reason, file)) return std::string(label) + ": " + closed(reason);
    return std::string(label) + " " + aboutFile(file, reason);
}

} // namespace Corvalen::Sentences
