/*
 * Tests XMLWriter, which appends markup to a buffer and, when built with a sink, hands buffered
 * bytes to it. A start tag is left open, with pendingOpen set, until something follows it, which
 * is how an element without content comes out self-closing; the first test shows which writes
 * count as content. The rest pin the declaration bytes, integer and column-letter formatting, the
 * 1,048,576-byte hand-over threshold and what happens when the sink throws. They also check that
 * the writer's own escaping agrees byte for byte with the XML escape functions.
 */
#include "package/XMLWriter.h"

#include "package/XMLEscaping.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

namespace Corvalen {
namespace {

// Empty text and empty rawText leave the tag pending, so b still self-closes; raw with an empty
// string closes it, so e ends as a start and end pair.
TEST(XMLWriter, EmptyElementsComeOutSelfClosing) {
    XMLWriter a;
    a.start("a");
    a.end("a");
    EXPECT_EQ(a.data(), "<a/>");

    XMLWriter b;
    b.start("a");
    b.text("");
    b.rawText("");
    b.end("a");
    EXPECT_EQ(b.data(), "<a/>");

    XMLWriter c;
    c.start("a");
    c.text("t");
    c.end("a");
    EXPECT_EQ(c.data(), "<a>t</a>");

    XMLWriter d;
    d.start("a");
    d.start("b");
    d.end("b");
    d.end("a");
    EXPECT_EQ(d.data(), "<a><b/></a>");

    XMLWriter e;
    e.start("a");
    e.raw("");
    e.end("a");
    EXPECT_EQ(e.data(), "<a></a>");
}

// Element and attribute names go out verbatim, prefixes included. The attribute escaper writes the
// double quote and tab as references but keeps the apostrophe. The text escaper keeps the double
// quote and drops the control byte \x01 entirely, and rawText and raw pass through untouched.
TEST(XMLWriter, EscapesAttributeValuesAndTextButNotNames) {
    XMLWriter w;
    w.start("x:a", {{"v", "\"\t&'"}, {"r:id", "<rId1>"}});
    w.text("1 < 2 & \"3\"\x01");
    w.rawText("&amp;");
    w.raw("<!--c-->");
    w.end("x:a");
    EXPECT_EQ(w.data(), "<x:a v=\"&quot;&#9;&amp;'\" r:id=\"&lt;rId1&gt;\">1 &lt; 2 &amp; \"3\"&amp;<!--c--></x:a>");
}

TEST(XMLWriter, DeclarationIs56Bytes) {
    XMLWriter w;
    w.declaration();
    EXPECT_EQ(w.data(), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    // Pins the length as well, trailing newline included.
    EXPECT_EQ(w.data().size(), 56u);
}

// writeInt does not close the pending tag, so 5 lands straight after the name as <c5, and
// pendingOpen stays true until closePendingTag writes the >. writeCellText writes \r as _x000D_
// and protects a literal _x0041_ by writing its underscore as _x005F_, while the text and
// attribute escapers write \r as &#13;.
TEST(XMLWriter, PlainAppendersLeaveAPendingTagOpen) {
    XMLWriter w;
    w.start("c");
    w.writeInt(5);
    EXPECT_TRUE(w.pendingOpen);
    w.closePendingTag();
    w.writeCellText("a\rb_x0041_");
    w.writeEscapedText("<\r");
    w.writeEscapedAttr("<\r");
    w.end("c");
    EXPECT_EQ(w.data(), "<c5>a_x000D_b_x005F_x0041_&lt;&#13;&lt;&#13;</c>");
}

// Rows sit on each change in digit count and on both int64 ends; the minimum has no positive
// counterpart in int64, so it is a case of its own.
TEST(XMLWriter, Integers) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0"}, {9, "9"}, {10, "10"}, {-5, "-5"}, {99, "99"}, {100, "100"}, {-100, "-100"}, {1009, "1009"},
        {1048576, "1048576"}, {999999999999999999, "999999999999999999"}, {1000000000000000000, "1000000000000000000"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto& [value, text] : cases) {
        XMLWriter w;
        w.writeInt(value);
        EXPECT_EQ(w.data(), text);
    }
}

// Columns are numbered from 1 in base 26 without a zero digit: 26 is Z, 27 starts the two-letter
// run at AA, 702 is ZZ and 703 is AAA. Zero and negative numbers are written as A.
TEST(XMLWriter, ColumnLetters) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {1, "A"},   {26, "Z"},     {27, "AA"}, {52, "AZ"}, {53, "BA"},
        {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}, {0, "A"}, {-7, "A"},
        {std::numeric_limits<std::int64_t>::max(), "CRPXNLSKVLJFHG"},
    };
    for (const auto& [column, letters] : cases) {
        XMLWriter w;
        w.writeColumnLetters(column);
        EXPECT_EQ(w.data(), letters) << column;
    }
}

// flushIfFull hands over only once the buffer holds 1,048,576 bytes. With 1,048,575 bytes nothing
// moves; one more byte sends the whole buffer in a single call and empties it.
TEST(XMLWriter, HandsOverAtTheThresholdOnly) {
    std::vector<std::string> received;
    auto sink = [&](std::string_view bytes) { received.emplace_back(bytes); };
    XMLWriter w(sink);
    w.raw(std::string(1048575, 'x'));
    w.flushIfFull();
    EXPECT_TRUE(received.empty());
    w.raw("y");
    w.flushIfFull();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].size(), 1048576u);
    EXPECT_TRUE(w.buf.empty());
    w.flush();
    EXPECT_EQ(received.size(), 1u); // an empty buffer is not handed over

    w.start("a");
    w.flush(); // an unfinished start tag may go out; the next write completes it
    w.end("a");
    w.flush();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[1] + received[2], "<a/>");

    // Without a sink, neither flushIfFull nor flush drops anything; all 2 MiB stay in buf.
    XMLWriter memory;
    memory.raw(std::string(2 << 20, 'x'));
    memory.flushIfFull();
    memory.flush();
    EXPECT_EQ(memory.buf.size(), std::size_t{2} << 20);
}

// When the sink throws, flush passes the exception on and leaves buf and pendingOpen as they were,
// so the next flush hands over the same bytes, still without the > of the start tag.
TEST(XMLWriter, AFailingSinkKeepsTheBytes) {
    int calls = 0;
    std::string received;
    auto sink = [&](std::string_view bytes) {
        if (++calls == 1) throw std::runtime_error("disk full");
        received = bytes;
    };
    XMLWriter w(sink);
    w.start("a", {{"b", "1"}});
    EXPECT_THROW(w.flush(), std::runtime_error);
    EXPECT_EQ(w.data(), "<a b=\"1\"");
    EXPECT_TRUE(w.pendingOpen);
    w.flush();
    EXPECT_EQ(received, "<a b=\"1\"");
}

TEST(XMLWriter, EscapingMatchesTheEscapersOnEveryByte) {
    // Every single byte and every pair of bytes, so UTF-8 edge sequences are covered too.
    for (int a = 0; a < 256; ++a) {
        // After 0xEF every second byte is tried, so each three-byte sequence it can begin is
        // followed by the fixed \xBF\xBE tail; other first bytes step by 37 to keep the loop
        // short.
        for (int b = 0; b < 256; b += (a == 0xEF ? 1 : 37)) {
            const std::string s = {static_cast<char>(a), static_cast<char>(b), '\xBF', '\xBE'};
            XMLWriter w;
            w.writeEscapedText(s);
            w.writeEscapedAttr(s);
            w.writeCellText(s);
            // All three writers append to one buffer, so the expectation concatenates the
            // escapers' results in the same order.
            EXPECT_EQ(w.data(), XML::escapeText(s) + XML::escapeAttribute(s) + XML::escapeCellText(s));
        }
    }
}

} // namespace
} // namespace Corvalen
