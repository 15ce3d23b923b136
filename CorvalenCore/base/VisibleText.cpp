#include "base/VisibleText.h"

#include <cstddef>

namespace Corvalen {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at text[i], or 0. `prefix` receives how many of its
// leading bytes could still begin one (at least 1): they are replaced together, as one
// ill-formed subpart.
std::size_t sequenceAt(std::string_view text, std::size_t i, std::size_t& prefix) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    prefix = 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;       // no overlong forms
        else if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        else if (lead == 0xF4) high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= text.size()) return 0;
        const unsigned char c = byte(i + k);
        if (k == 1 ? (c < low || c > high) : !isContinuation(c)) return 0;
        prefix = k + 1;
    }
    return length;
}

} // namespace

std::string visibleText(std::string_view text) {
    std::size_t clean = 0;
    while (clean < text.size()) {
        const auto c = static_cast<unsigned char>(text[clean]);
        if (c < 0x20 || c >= 0x7F) break;
        ++clean;
    }
    if (clean == text.size()) return std::string(text);

    std::string out(text.substr(0, clean));
    out.reserve(text.size() + 8);
    for (std::size_t i = clean; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        if (c < 0x80) { // C0 controls and DEL
            out.append(replacement);
            ++i;
            continue;
        }
        std::size_t prefix = 1;
        const std::size_t length = sequenceAt(text, i, prefix);
        if (length == 0) {
            out.append(replacement);
            i += prefix;
            continue;
        }
        // C1 controls are the two-byte sequences C2 80 to C2 9F.
        if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) out.append(replacement);
        else out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

} // namespace Corvalen
