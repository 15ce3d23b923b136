/*
 * Decides how one field is written in a delimited file and writes it: appendField appends to a
 * shared output buffer, quoted returns the field as its own string. Both quote a field holding the
 * delimiter, a double quote, CR or LF, or starting or ending with a space, and both wrap it with
 * appendQuoted.
 */
#include "text/CSVWriter.h"

namespace Corvalen::CSV {

namespace {

void appendQuoted(std::string_view text, std::string& out) {
    out += '"';
    for (std::size_t i = 0;;) {
        const std::size_t q = text.find('"', i);
        if (q == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        // Copies up to and including the found quote, then adds a second one, so a"b becomes
        // "a""b".
        out.append(text.substr(i, q + 1 - i));
        out += '"';
        i = q + 1;
    }
    out += '"';
}

bool edgeSpace(std::string_view text) { return !text.empty() && (text.front() == ' ' || text.back() == ' '); }

} // namespace

void appendField(std::string_view utf8, std::uint8_t delimiter, std::string& out) {
    bool needsQuotes = edgeSpace(utf8);
    // Fields are short: one pass without an early exit, which the compiler vectorises.
    bool special = false;
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        special |= (c == delimiter) | (c == '"') | (c == '\r') | (c == '\n');
    }
    needsQuotes |= special;
    if (needsQuotes) appendQuoted(utf8, out);
    else out.append(utf8);
}

std::string quoted(std::string_view utf8, std::uint8_t delimiter) {
    std::string character;
    if (delimiter < 0x80) {
        character += static_cast<char>(delimiter);
    } else {
        // A delimiter byte of 0x80 or more is searched for as its two-byte UTF-8 form: 0xE9
        // becomes C3 A9.
        character += static_cast<char>(0xC0 | (delimiter >> 6));
        character += static_cast<char>(0x80 | (delimiter & 0x3F));
    }
    const bool needsQuotes = edgeSpace(utf8) || utf8.find(character) != std::string_view::npos ||
                             utf8.find_first_of("\"\r\n") != std::string_view::npos;
    if (!needsQuotes) return std::string(utf8);
    std::string out;
    appendQuoted(utf8, out);
    return out;
}

} // namespace Corvalen::CSV
