/*
 * Maps each TextEncoding to its settings name and its shown name through a table indexed by the
 * enumerator's value. A settings name maps back by comparing it with every case in
 * allTextEncodings order. The table rows must stay in enumerator order.
 */
#include "text/TextEncoding.h"

namespace Corvalen {

namespace {

struct Names {
    std::string_view raw;
    std::string_view display;
};

constexpr std::array<Names, 9> names = {{
    {"utf8", "UTF-8"},
    {"utf8BOM", "UTF-8 with BOM"},
    {"utf16LE", "UTF-16 LE"},
    {"utf16BE", "UTF-16 BE"},
    {"windows1252", "Windows-1252"},
    {"isoLatin1", "ISO Latin-1"},
    {"macRoman", "Mac Roman"},
    {"utf32LE", "UTF-32 LE"},
    {"utf32BE", "UTF-32 BE"},
}};

} // namespace

std::string_view rawValue(TextEncoding encoding) { return names[static_cast<std::size_t>(encoding)].raw; }

std::string_view displayName(TextEncoding encoding) {
    return names[static_cast<std::size_t>(encoding)].display;
}

// Exact byte comparison; the first match is returned and an unknown name gives nullopt.
std::optional<TextEncoding> textEncodingFromRawValue(std::string_view raw) {
    for (TextEncoding encoding : allTextEncodings)
        if (rawValue(encoding) == raw) return encoding;
    return std::nullopt;
}

} // namespace Corvalen
