/*
 * Writes UTF-8 XML into the string buf, holding back the closing '>' of each start tag so that
 * end() can write "/>" when nothing came between. start, text, rawText and raw decide that pending
 * tag; the numeric and escaping appenders write straight into buf and never close it. With a sink,
 * flushIfFull and flush pass buf to it and clear it, and without one the output stays in buf for
 * data().
 */
#include "package/XMLWriter.h"

#include "package/XMLEscaping.h"

#include <array>
#include <cstring>

namespace Corvalen {

XMLWriter::XMLWriter() { buf.reserve(512); }

// Keeps the larger reservation across hand-overs, since handOver clears buf without freeing its
// capacity.
XMLWriter::XMLWriter(Sink sink, int) : sink_(sink) { buf.reserve(sink_ ? 65536 : 512); }

void XMLWriter::declaration() {
    static constexpr std::string_view text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    buf.append(text);
}

// Element and attribute names go out unescaped; only attribute values are escaped. The tag is left
// open for the next call to settle.
void XMLWriter::start(std::string_view name, std::span<const XAttr> attrs) {
    closePendingTag();
    buf.push_back('<');
    buf.append(name);
    for (const XAttr& attr : attrs) {
        buf.push_back(' ');
        buf.append(attr.name);
        buf.append("=\"", 2);
        XML::appendEscapedAttribute(buf, attr.value);
        buf.push_back('"');
    }
    pendingOpen = true;
}

// No stack of open elements is kept: with a tag pending, `name` is ignored and "/>" closes
// whatever start() opened last, so start("c") then end("c") gives "<c/>".
void XMLWriter::end(std::string_view name) {
    if (pendingOpen) {
        buf.append("/>", 2);
        pendingOpen = false;
        return;
    }
    buf.append("</", 2);
    buf.append(name);
    buf.push_back('>');
}

// Returning before closePendingTag keeps an element empty: start("v"), text(""), end("v") gives
// "<v/>".
void XMLWriter::text(std::string_view text) {
    if (text.empty()) return;
    closePendingTag();
    XML::appendEscapedText(buf, text);
}

void XMLWriter::rawText(std::string_view text) {
    if (text.empty()) return;
    closePendingTag();
    buf.append(text);
}

// Unlike rawText, an empty `text` still closes the tag, so start("v"), raw(""), end("v") gives
// "<v></v>".
void XMLWriter::raw(std::string_view text) {
    closePendingTag();
    buf.append(text);
}

namespace {

// "00" to "99", for writing integers two digits at a time.
constexpr auto digitPairs = [] {
    std::array<char, 200> pairs{};
    for (int k = 0; k < 100; ++k) {
        pairs[static_cast<std::size_t>(2 * k)] = static_cast<char>('0' + k / 10);
        pairs[static_cast<std::size_t>(2 * k + 1)] = static_cast<char>('0' + k % 10);
    }
    return pairs;
}();

} // namespace

// Negating in unsigned arithmetic keeps the minimum int64 valid, and its 19 digits plus '-' fit in
// intBytes.
char* XMLWriter::putInt(char* out, std::int64_t value) {
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0 - magnitude;
    }
    if (magnitude < 10) {
        *out++ = static_cast<char>('0' + magnitude);
        return out;
    }
    // Row numbers and styles go out once per cell: the length first, then the digits straight
    // into place from the end, two at a time.
    std::size_t length = 2;
    // Counts digits from 2 upward; the length < 20 bound stops before limit would overflow. For
    // 12345, limit passes 100, 1000 and 10000, giving length 5.
    for (std::uint64_t limit = 100; length < 20 && magnitude >= limit; limit *= 10) ++length;
    char* p = out + length;
    // For 12345: "45" lands in places 3-4, then "23" in 1-2, then the remaining 1 goes alone in
    // place 0.
    while (magnitude >= 100) {
        const std::size_t pair = static_cast<std::size_t>(magnitude % 100) * 2;
        magnitude /= 100;
        p -= 2;
        std::memcpy(p, digitPairs.data() + pair, 2);
    }
    if (magnitude >= 10) {
        p -= 2;
        std::memcpy(p, digitPairs.data() + magnitude * 2, 2);
    } else {
        *--p = static_cast<char>('0' + magnitude);
    }
    return out + length;
}

// Bijective base 26: 1 is A, 26 is Z, 27 is AA. For 28: q=27 gives 'B', n=1; q=0 gives 'A', n=0,
// so "AB". Columns below 1 give 'A'.
char* XMLWriter::putColumnLetters(char* out, std::int64_t column) {
    if (column <= 26) {
        *out++ = static_cast<char>('A' + (column < 1 ? 0 : column - 1));
        return out;
    }
    char scratch[16];
    std::size_t at = sizeof scratch;
    std::int64_t n = column;
    while (n > 0) {
        const std::int64_t q = n - 1;
        scratch[--at] = static_cast<char>('A' + q % 26);
        n = q / 26;
    }
    std::memcpy(out, scratch + at, sizeof scratch - at);
    return out + (sizeof scratch - at);
}

void XMLWriter::writeInt(std::int64_t value) {
    char text[intBytes];
    buf.append(text, static_cast<std::size_t>(putInt(text, value) - text));
}

void XMLWriter::writeColumnLetters(std::int64_t column) {
    char text[columnLetterBytes];
    buf.append(text, static_cast<std::size_t>(putColumnLetters(text, column) - text));
}

void XMLWriter::writeCellText(std::string_view text) { XML::appendEscapedCellText(buf, text); }
void XMLWriter::writeEscapedText(std::string_view text) { XML::appendEscapedText(buf, text); }
void XMLWriter::writeEscapedAttr(std::string_view text) { XML::appendEscapedAttribute(buf, text); }

// The clear comes after the sink call, so if the sink throws, the bytes are still in buf.
void XMLWriter::handOver() {
    sink_(std::string_view(buf));
    buf.clear(); // keeps the capacity; only after the sink took the bytes
}

void XMLWriter::flushIfFull() {
    // Only checked when called, so buf can grow past the threshold between calls.
    if (sink_ && static_cast<std::int64_t>(buf.size()) >= flushThreshold) handOver();
}

void XMLWriter::flush() {
    if (sink_ && !buf.empty()) handOver();
}

} // namespace Corvalen
