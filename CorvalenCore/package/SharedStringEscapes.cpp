/*
 * Decodes _xHHHH_ escapes in shared strings into UTF-8. appendDecodedEscapes scans from one
 * underscore to the next, escapeAt checks the seven-byte form and yields its code point, and
 * appendUTF8 encodes that in one to three bytes. Text without "_x" is copied unchanged, and
 * decodeEscapes only reserves space and delegates.
 */
#include "package/SharedStringEscapes.h"

namespace Corvalen::SharedStrings {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hex digits top out at 0xFFFF, so three bytes always suffice; for example 0x00E9 goes out as
// C3 A9.
void appendUTF8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The escape's value at text[i] (an underscore), or -1. An escape is all ASCII, so
// reading bytes finds exactly the escapes that reading scalars would.
int escapeAt(std::string_view text, std::size_t i) {
    if (text.size() - i < 7 || text[i + 1] != 'x' || text[i + 6] != '_') return -1;
    int value = 0;
    for (std::size_t k = 2; k < 6; ++k) {
        const int h = hexValue(text[i + k]);
        if (h < 0) return -1;
        value = value * 16 + h;
    }
    // A lone surrogate has no UTF-8 form, so it is refused and the underscore is kept as text.
    if (value >= 0xD800 && value <= 0xDFFF) return -1;
    return value;
}

} // namespace

void appendDecodedEscapes(std::string& out, std::string_view text) {
    if (!mayHoldEscapes(text)) {
        out += text;
        return;
    }
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t underscore = text.find('_', i);
        if (underscore == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, underscore - i));
        const int value = escapeAt(text, underscore);
        // A failed match emits only the underscore and resumes just after it, so "_x_x0041_" gives
        // "_x" followed by "A".
        if (value < 0) {
            out += '_';
            i = underscore + 1;
        } else {
            appendUTF8(out, static_cast<unsigned>(value));
            i = underscore + 7;
        }
    }
}

std::string decodeEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendDecodedEscapes(out, text);
    return out;
}

} // namespace Corvalen::SharedStrings
