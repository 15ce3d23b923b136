/*
 * Tests XMLPushParser mostly through EventLog, which turns each event into a string such as "<name
 * attrs>", "T:text", "O:other markup", an end tag or "error: " plus a message, so expected
 * sequences are literal. parseInChunks feeds a document in a fixed size (0 meaning one feed), and
 * parseSplit cuts it at given offsets; many tests require every split to give the events of one
 * feed. Other tests cover line-end and attribute normalisation, limits on depth, attributes and
 * pending token size, refusal of document type declarations and UTF-16 or UTF-32 input, skip
 * requests, handler exceptions and the interned name table.
 */
#include "package/XMLPushParser.h"

#include "support/XMLEventLog.h"
#include "base/CorvalenError.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/resource.h>

namespace Corvalen {
namespace {

using Testing::EventLog;
using Testing::parseInChunks;
using Testing::parseSplit;
using Events = std::vector<std::string>;

const std::string damaged = "t.xlsx: x.xml looks damaged (";
const std::string advice = "). Open it in Excel and save a copy, then add it again.";

// Builds the logged form of a corrupt error for the part "t.xlsx: x.xml", with the detail placed
// in parentheses between the damaged sentence and the advice.
std::string corruptError(const std::string& detail) { return "error: " + damaged + detail + advice; }

// Text events keep references as written, for example "x &amp; y". Attribute values arrive already
// decoded.
TEST(XMLPushParser, TextStaysRawAndAttributeValuesArriveDecoded) {
    EXPECT_EQ(parseInChunks("<a b='x &amp; y' c=\"&#65;\">x &amp; y</a>", 0),
              (Events{"<a b=[x & y] c=[A]>", "T:x &amp; y", "</a>"}));
    // A combining mark after ";" leaves the reference a reference.
    EXPECT_EQ(parseInChunks("<a b='&gt;\xCC\x81'>&gt;\xCC\x81</a>", 0),
              (Events{"<a b=[>\xCC\x81]>", "T:&gt;\xCC\x81", "</a>"}));
}

// CR LF and a lone CR become LF in text and in CDATA. In attributes, literal CR, LF and tab become
// spaces, while &#10; and &#13; keep their characters. Chunk sizes 1 to 3 put a boundary between
// CR and LF, which must still yield a single LF.
TEST(XMLPushParser, LineEndsAndAttributeWhiteSpaceAreReadAsXMLDefinesThem) {
    // Whatever chunk boundary falls between CR and LF.
    for (std::size_t chunk : {0, 1, 2, 3}) {
        EXPECT_EQ(parseInChunks("<a b='x\r\ny\tz&#10;&#13;' c='\r'>1\r\n2\r3\n\r\n<![CDATA[4\r\n]]></a>", chunk),
                  (Events{"<a b=[x y z\n\r] c=[ ]>", "T:1\n2\n3\n\n", "T:4\n", "</a>"}))
            << chunk;
    }
}

// Every start gets an end event, "<a/>" included. End tags are not matched against the open name,
// so "<a></b>" passes, and white space inside an end tag is allowed. An end with no open element
// is an unbalanced end tag, even right after a complete root.
TEST(XMLPushParser, ElementsAndEndTags) {
    EXPECT_EQ(parseInChunks("<a/>", 0), (Events{"<a/>", "</a>"}));
    EXPECT_EQ(parseInChunks("<a></b>", 0), (Events{"<a>", "</b>"}));
    EXPECT_EQ(parseInChunks("<a></ a >", 0), (Events{"<a>", "</a>"}));
    EXPECT_EQ(parseInChunks("<a b='1'c='2' d = \"3\"/>", 0), (Events{"<a b=[1] c=[2] d=[3]/>", "</a>"}));
    EXPECT_EQ(parseInChunks("<x:a\txmlns:x='u'>q</x:a>", 0), (Events{"<x:a xmlns:x=[u]>", "T:q", "</x:a>"}));
    EXPECT_EQ(parseInChunks("</a>", 0), (Events{corruptError("unbalanced end tag")}));
    EXPECT_EQ(parseInChunks("<a/></a>", 0), (Events{"<a/>", "</a>", corruptError("unbalanced end tag")}));
}

// CDATA before the root is dropped. Inside the root it arrives as a text event with its content
// escaped, the same form ordinary text has.
TEST(XMLPushParser, CDATAArrivesEscapedInsideTheRootOnly) {
    EXPECT_EQ(parseInChunks("<![CDATA[<x>]]><a><![CDATA[x<y]]>z</a>", 0),
              (Events{"<a>", "T:x&lt;y", "T:z", "</a>"}));
}

// XML declarations, comments and processing instructions arrive as O events inside or outside the
// root. Text outside the root, such as " x " and " tail ", is dropped.
TEST(XMLPushParser, MarkupOutsideTheRootAndTextThere) {
    EXPECT_EQ(parseInChunks("<?xml version=\"1.0\"?>\n<!-- c -->\n x <a/> tail <?pi x?>", 0),
              (Events{"O:<?xml version=\"1.0\"?>", "O:<!-- c -->", "<a/>", "</a>", "O:<?pi x?>"}));
    EXPECT_EQ(parseInChunks("<a>1<!--c-->2<?p?>3</a>", 0), (Events{"<a>", "T:1", "O:<!--c-->", "T:2", "O:<?p?>", "T:3", "</a>"}));
}

// A DOCTYPE or an ENTITY declaration fails wherever it appears, before any entity is expanded. A
// token starting "<!" that the input ends before it can be classified is refused at the end as
// well.
TEST(XMLPushParser, RefusesDocumentTypeDeclarationsWithoutExpandingThem) {
    const std::string refused =
        "error: t.xlsx: x.xml contains a document type declaration, which is refused for safety.";
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
                               "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;\">]><lolz>&lol2;</lolz>";
    EXPECT_EQ(parseInChunks(laughs, 0), (Events{"O:<?xml version=\"1.0\"?>", refused}));
    EXPECT_EQ(parseInChunks("<a><!ENTITY x 'y'></a>", 0), (Events{"<a>", refused}));
    EXPECT_EQ(parseInChunks("<!DOCTYPE r>", 0), (Events{refused}));
    EXPECT_EQ(parseInChunks("<!DOCT", 0), (Events{refused}));   // short: refused at the end
    EXPECT_EQ(parseInChunks("<a><!-", 0), (Events{"<a>", refused}));

    // It is refused as soon as 9 of its bytes are buffered, not before.
    EventLog log;
    // Eight buffered bytes, "<!DOCTYP", cannot yet be judged; the ninth completes "<!DOCTYPE", and
    // that feed throws.
    XMLPushParser parser("t.xlsx: x.xml", log);
    parser.feed("<!DOCTYP");
    EXPECT_THROW(parser.feed("E"), CorvalenError);
}

// The first chunk is checked for UTF-16 and UTF-32: a byte order mark, or zero bytes beside '<' or
// white space at the start. Either one is refused by name. A UTF-8 mark at the very start is
// dropped.
TEST(XMLPushParser, FirstChunkRules) {
    const std::string utf16 = "error: t.xlsx: x.xml uses UTF-16 text, which is not supported here.";
    EXPECT_EQ(parseInChunks("\xFF\xFE<\0a\0/\0>\0", 0), (Events{utf16}));
    EXPECT_EQ(parseInChunks("\xFE\xFF\0<\0a", 0), (Events{utf16}));
    // Without a mark, "<" or white space written in UTF-16 (one byte of the first two is 0).
    using namespace std::string_literals;
    for (const std::string& doc : {"\0<\0a\0/\0>"s, "<\0a\0/\0>\0"s, "\0\n\0<\0a\0/\0>"s, " \0<\0a\0/\0>\0"s,
                                   "\0\t"s, "\r\0"s})
        EXPECT_EQ(parseInChunks(doc, 0), (Events{utf16})) << doc.size();
    // Three zero bytes around "<" or a mark are UTF-32, in either order; it is named as such.
    const std::string utf32 = "error: t.xlsx: x.xml uses UTF-32 text, which is not supported here.";
    for (const std::string& doc : {"\0\0\0<\0\0\0a"s, "<\0\0\0a\0\0\0"s, "\0\0\xFE\xFF\0\0\0<"s,
                                   "\xFF\xFE\0\0<\0\0\0"s, "\0\0\0\n"s})
        EXPECT_EQ(parseInChunks(doc, 0), (Events{utf32})) << doc.size();
    // Two zero bytes are no UTF-16 (nor XML of any kind here), and the rule looks at the first chunk only.
    EXPECT_NE(parseInChunks("\0\0<"s, 0), (Events{utf16}));
    // Cut after one byte, the first chunk is a lone zero, too short for the rule, and later chunks
    // are never checked.
    EXPECT_NE(parseSplit("\0<\0a\0/\0>"s, {1}), (Events{utf16}));
    EXPECT_EQ(parseInChunks("\xEF\xBB\xBF<a>x</a>", 0), (Events{"<a>", "T:x", "</a>"}));
    // A one-byte first chunk uses up the rule: the rest of a mark is then text before the root.
    EXPECT_EQ(parseSplit("\xFF\xFE<a/>", {1}), (Events{"<a/>", "</a>"}));
    // The UTF-8 mark inside the root, as the first-chunk rule did not drop it, is text.
    EXPECT_EQ(parseSplit("\xEF\xBB\xBF<a/>", {1}), (Events{"<a/>", "</a>"}));
    EXPECT_EQ(parseInChunks("<a>\xEF\xBB\xBF</a>", 0), (Events{"<a>", "T:\xEF\xBB\xBF", "</a>"}));
}

// Builds depth nested e elements with either "<e/>" or "<e></e>" innermost, so both kinds of
// element count against the limit.
std::string nested(int depth, bool selfClosingInnermost) {
    std::string doc;
    for (int d = 1; d < depth; ++d) doc += "<e>";
    doc += selfClosingInnermost ? "<e/>" : "<e></e>";
    for (int d = 1; d < depth; ++d) doc += "</e>";
    return doc;
}

// 256 levels parse through to their last end tag; a 257th level fails, whether it is self-closing
// or not.
TEST(XMLPushParser, NestingIsLimitedTo256) {
    const std::string tooDeep = "error: t.xlsx: x.xml is nested too deeply.";
    EXPECT_EQ(parseInChunks(nested(256, false), 0).back(), "</e>");
    EXPECT_EQ(parseInChunks(nested(256, true), 0).back(), "</e>");
    EXPECT_EQ(parseInChunks(nested(257, false), 0).back(), tooDeep);
    EXPECT_EQ(parseInChunks(nested(257, true), 0).back(), tooDeep);
}

// A self-closing a element with count distinct attributes a0, a1 and so on, each with the value
// 'v'.
std::string withAttributes(int count) {
    std::string doc = "<a";
    for (int k = 0; k < count; ++k) doc += " a" + std::to_string(k) + "='v'";
    return doc + "/>";
}

// At 512 attributes the element gives its start and end; at 513 only the error remains.
TEST(XMLPushParser, AttributesAreLimitedTo512) {
    Events ok = parseInChunks(withAttributes(512), 0);
    ASSERT_EQ(ok.size(), 2u);
    EXPECT_EQ(ok[1], "</a>");
    EXPECT_EQ(parseInChunks(withAttributes(513), 0),
              (Events{"error: t.xlsx: x.xml has an element with too many attributes."}));
}

// Each malformed tag must end the event list with its corrupt error. The detail names the
// attribute only when its name is printable, so a name with invalid bytes, a control byte or 65
// bytes is written as "an attribute".
TEST(XMLPushParser, MalformedTags) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<a b=1>", "attribute b is not quoted"},
        {"<a b>", "attribute b has no value"},
        {"<a b c='1'>", "attribute b has no value"},
        {"<a b='1>", "unterminated tag"},
        {"<a'b c='x>", "attribute c is not closed"}, // the quote in the name hides the value's end
        {"<a b=>", "attribute b is not quoted"},
        // A name that would show only replacement marks or controls is left out of the sentence.
        {"<a \xFF\xFEv=1>", "an attribute is not quoted"},
        {"<a b\x01c>", "an attribute has no value"},
        {"<a " + std::string(65, 'b') + ">", "an attribute has no value"},
        {"< a>", "a tag has no name"},
        {"<>", "a tag has no name"},
        {"</>", "unbalanced end tag"},
        {"", "the XML ends early"},
        {"just text", "the XML ends early"},
        {"<?xml version='1.0'?><!-- only -->", "the XML ends early"},
        {"<a>", "the XML ends early"},
        {"<a", "unterminated tag"},
        {"<a/><", "stray <"},
        {"<a/><?x", "unterminated declaration"},
        {"<a/><!-- x --", "unterminated comment"},
        {"<a><![CDATA[x]]", "unterminated CDATA"},
    };
    for (const auto& [doc, detail] : cases) EXPECT_EQ(parseInChunks(doc, 0).back(), corruptError(detail)) << doc;
    // An attribute name may be empty.
    EXPECT_EQ(parseInChunks("<a ='1'/>", 0), (Events{"<a =[1]/>", "</a>"}));
}

// Invalid UTF-8 in tag names, attribute names, values and text is replaced, not refused.
TEST(XMLPushParser, InvalidUTF8BecomesReplacementCharacters) {
    EXPECT_EQ(parseInChunks("<a\xFF b\xC0='x\xE2\x82'>t\xF5</a\xFF>", 0),
              (Events{"<a\xEF\xBF\xBD b\xEF\xBF\xBD=[x\xEF\xBF\xBD]>", "T:t\xEF\xBF\xBD", "</a\xEF\xBF\xBD>"}));
    // A sequence cut by a chunk boundary is whole again when its token is read.
    EXPECT_EQ(parseSplit("<a>\xC3\xA9</a>", {4}), (Events{"<a>", "T:\xC3\xA9", "</a>"}));
}

// Documents whose every split must give the events of one feed.
const std::vector<std::string>& splitDocuments() {
    // Covers a BOM and prolog, dashes inside comments, ']]' inside CDATA, quotes of the other kind
    // inside values, '>' inside an attribute, non-ASCII and invalid bytes, and two documents that
    // end in errors, so splitting is also checked on failing input.
    static const std::vector<std::string> docs = {
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- lead -->"
        "<worksheet xmlns=\"u\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
        "<c r='B1' b='x>y' q=\"it's\"><f>A1&amp;\"&gt;\"</f><v>1</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> \xC3\xA9 \xE2\x82\xAC </t></is></c>"
        "<c/></row></sheetData><?pi a?b ?><![CDATA[x]]y]]>z]]><x:e a:b=\"&lt;\"/>  </worksheet>\n<!--t-->",
        "<a><!-- - -- --- --><![CDATA[]]]]><?p ?" "?><b c='\"' d=\"'\"/></a>",
        "<a>\xF0\x9F\x98\x80\xFF\xC3<b/></a>",
        "<a><b>",
        "<a/><!DOCTYPE",
    };
    return docs;
}

// Every fixed chunk size, with the fast path on and off, must reproduce the one-feed events, and
// so must a single cut at each offset from 3 onward.
TEST(XMLPushParser, EveryChunkSizeGivesTheSameEvents) {
    for (const std::string& doc : splitDocuments()) {
        for (const bool fastCells : {false, true}) {
            const Events whole = parseInChunks(doc, 0, fastCells);
            for (std::size_t chunk : {1, 2, 3, 7, 13, 65536})
                EXPECT_EQ(parseInChunks(doc, chunk, fastCells), whole) << doc << " " << chunk << " " << fastCells;
        }
        const Events whole = parseInChunks(doc, 0);
        for (std::size_t cut = 3; cut < doc.size(); ++cut) EXPECT_EQ(parseSplit(doc, {cut}), whole) << doc << " @" << cut;
    }
}

// The fixed seed gives the same 200 random cut lists per document on every run. Cuts start between
// offsets 3 and 6 and fall 1 to 9 bytes apart.
TEST(XMLPushParser, RandomSplitsGiveTheSameEvents) {
    std::mt19937 random(7);
    for (const std::string& doc : splitDocuments()) {
        const Events whole = parseInChunks(doc, 0);
        for (int round = 0; round < 200; ++round) {
            std::vector<std::size_t> cuts;
            for (std::size_t at = 3 + random() % 4; at < doc.size(); at += 1 + random() % 9) cuts.push_back(at);
            EXPECT_EQ(parseSplit(doc, cuts), whole) << doc;
        }
    }
}

// For each kind of token, a pending token of exactly pendingTokenLimit bytes still waits, and one
// more byte fails with that kind's error. The token starts after "<r>", so the filler is the limit
// less the prefix bytes past "<r>": "<r><!--" already gives four.
TEST(XMLPushParser, AWaitingTokenIsLimitedTo16MiB) {
    const std::size_t limit = XMLPushParser::pendingTokenLimit;
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"<r>", "a text node is too large"},
        {"<r><!--", "a comment is too large"},
        {"<r><?p", "a declaration is too large"},
        {"<r><![CDATA[", "a CDATA section is too large"},
        {"<r><t a='", "a tag is too large"},
    };
    for (const auto& [prefix, detail] : kinds) {
        // The token at the end of the buffer starts after the root's "<r>".
        const std::size_t tokenStart = 3;
        std::string doc = prefix + std::string(limit - (prefix.size() - tokenStart), 'x');
        EventLog log;
        XMLPushParser parser("t.xlsx: x.xml", log);
        parser.feed(doc); // exactly at the limit: still waits
        try {
            parser.feed("x");
            ADD_FAILURE() << "no error for " << detail;
        } catch (const CorvalenError& e) {
            EXPECT_EQ(e, CorvalenError::corrupt("t.xlsx: x.xml", detail));
        }
    }
    // A token complete within the buffered bytes is read whatever its length.
    const std::string big = "<r>" + std::string(limit + 10, 'x') + "</r>";
    const Events events = parseInChunks(big, 0);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].size(), limit + 12);
}

// Feeds `count` copies of `piece` one chunk at a time, between `head` and `tail`.
void feedRepeated(XMLPushParser& parser, const std::string& head, const std::string& piece, std::size_t count,
                  const std::string& tail) {
    parser.feed(head);
    for (std::size_t k = 0; k < count; ++k) parser.feed(piece);
    parser.feed(tail);
    parser.finish();
}

TEST(XMLPushParser, ALongTokenInTinyChunksIsScannedOnce) {
    // Rescanning from the token's start after every byte would take hours here.
    for (const std::string& head : {std::string("<r>"), std::string("<r><!--"), std::string("<r><t a='"),
                                    std::string("<r><?p"), std::string("<r><![CDATA[")}) {
        EventLog log;
        XMLPushParser parser("t.xlsx: x.xml", log);
        const std::string tail = head == "<r>"          ? "</r>"
                                 : head == "<r><!--"    ? "--></r>"
                                 : head == "<r><t a='"  ? "'/></r>"
                                 : head == "<r><?p"     ? "?></r>"
                                                        : "]]></r>";
        // Four Mi single-byte feeds inside each kind of token.
        feedRepeated(parser, head, "y", 4u << 20, tail);
        EXPECT_EQ(log.events.back(), "</r>") << head;
    }
}

// ru_maxrss is the process's peak resident size, taken here as KiB. Since it only grows, a
// difference measures new peaks.
long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A 1 GiB comment inside a skipped element must be passed without being buffered. The peak may
// grow by less than 64 MiB, and only events outside the skipped element are seen.
TEST(XMLPushParser, AGiBCommentInASkippedSubtreeTakesLinearTimeAndLittleMemory) {
    EventLog log;
    XMLPushParser::SkipSignal skip;
    std::vector<std::string> seen;
    auto handler = [&](const XEvent& e) {
        seen.push_back(Testing::describe(e));
        if (e.kind == XEvent::Kind::start && e.name == "skip") skip.request = true;
    };
    XMLPushParser parser("t.xlsx: x.xml", handler);
    parser.skipSignal = &skip;
    const long before = peakKiB();
    // "--" now and then, and at the end of every chunk, but never "-->".
    std::string chunk(1 << 16, 'a');
    // replace(k, 3, "-->", 2) writes the two bytes "--" over three, so the chunk shrinks by one
    // byte each time and "--" is always followed by 'a'.
    for (std::size_t k = 0; k < chunk.size(); k += 4096) chunk.replace(k, 3, "-->", 2);
    chunk.replace(chunk.size() - 2, 2, "--");
    parser.feed("<r><skip><!--");
    for (std::size_t k = 0; k < (std::size_t{1} << 30) / chunk.size(); ++k) parser.feed(chunk);
    parser.feed("--><a/></skip><b/></r>");
    parser.finish();
    EXPECT_LT(peakKiB() - before, 64 * 1024);
    EXPECT_EQ(seen, (Events{"<r>", "<skip>", "</skip>", "<b/>", "</b>", "</r>"}));
}

TEST(XMLPushParser, SkippedSubtreesTokensCutAnywhere) {
    // In skip mode "<!-->" ends at once, since its search starts 2 bytes after the "<".
    const std::string doc = "<r><s a='>'><s><!--><x/><!-- <s> --><![CDATA[</s>]]><?p </s> ?><!DOCTYPE z></s>"
                            "<e/><f b=\"/\"></f></s><after/></r>";
    auto run = [&](const std::vector<std::size_t>& cuts) {
        XMLPushParser::SkipSignal skip;
        std::vector<std::string> seen;
        auto handler = [&](const XEvent& e) {
            seen.push_back(Testing::describe(e));
            if (e.kind == XEvent::Kind::start && e.name == "s") skip.request = true;
        };
        XMLPushParser parser("t.xlsx: x.xml", handler);
        parser.skipSignal = &skip;
        std::size_t at = 0;
        for (std::size_t cut : cuts) {
            parser.feed(std::string_view(doc).substr(at, cut - at));
            at = cut;
        }
        parser.feed(std::string_view(doc).substr(at));
        parser.finish();
        return seen;
    };
    const Events expected = {"<r>", "<s a=[>]>", "</s>", "<after/>", "</after>", "</r>"};
    // The document is tested whole, with one cut at every offset, and cut at every byte at once.
    EXPECT_EQ(run({}), expected);
    for (std::size_t cut = 1; cut < doc.size(); ++cut) EXPECT_EQ(run({cut}), expected) << cut;
    std::vector<std::size_t> everyByte;
    for (std::size_t cut = 1; cut < doc.size(); ++cut) everyByte.push_back(cut);
    EXPECT_EQ(run(everyByte), expected);
}

// A request made on a start drops that element's content and gives its end at once; made on
// "<empty/>" it is used up with nothing to drop. A request set on a text event applies to the next
// start, d, whose child e disappears. Each request is cleared once used, as the final check shows.
TEST(XMLPushParser, SkipRequests) {
    XMLPushParser::SkipSignal skip;
    std::vector<std::string> seen;
    auto handler = [&](const XEvent& e) {
        seen.push_back(Testing::describe(e));
        if ((e.kind == XEvent::Kind::start && (e.name == "a" || e.name == "empty")) ||
            (e.kind == XEvent::Kind::text && e.text == "later"))
            skip.request = true;
    };
    XMLPushParser parser("t.xlsx: x.xml", handler);
    parser.skipSignal = &skip;
    parser.feed("<r><a><a>x</a><b/></a><empty/><c/>later<d><e/></d><f/></r>");
    parser.finish();
    EXPECT_EQ(seen, (Events{"<r>", "<a>", "</a>", "<empty/>", "</empty>", "<c/>", "</c>", "T:later", "<d>", "</d>",
                            "<f/>", "</f>", "</r>"}));
    EXPECT_FALSE(skip.request);
}

// Input that ends inside skipped content, here an open comment, gives the same early-end error as
// anywhere else.
TEST(XMLPushParser, InputEndingInsideASkippedSubtreeEndsEarly) {
    XMLPushParser::SkipSignal skip;
    auto handler = [&](const XEvent& e) {
        if (e.kind == XEvent::Kind::start && e.name == "s") skip.request = true;
    };
    XMLPushParser parser("t.xlsx: x.xml", handler);
    parser.skipSignal = &skip;
    parser.feed("<r><s><!-- ");
    EXPECT_THROW(
        {
            try {
                parser.finish();
            } catch (const CorvalenError& e) {
                EXPECT_EQ(e, CorvalenError::corrupt("t.xlsx: x.xml", "the XML ends early"));
                throw;
            }
        },
        CorvalenError);
}

// An exception thrown by the handler leaves feed at once: the end of <stop/> and everything after
// it are never reported.
TEST(XMLPushParser, AHandlerErrorStopsTheParseAtOnce) {
    std::vector<std::string> seen;
    auto handler = [&](const XEvent& e) {
        seen.push_back(Testing::describe(e));
        if (e.kind == XEvent::Kind::start && e.name == "stop") throw CorvalenError::cancelled();
    };
    XMLPushParser parser("t.xlsx: x.xml", handler);
    EXPECT_THROW(parser.feed("<r><a/><stop/><b/></r>"), CorvalenError);
    EXPECT_EQ(seen, (Events{"<r>", "<a/>", "</a>", "<stop/>"}));
}

// XML::parse feeds a whole document and finishes it, dropping a leading UTF-8 mark. Empty input
// fails with the early-end error under the part's name.
TEST(XMLPushParser, WholeDocumentParse) {
    EventLog log;
    XML::parse("\xEF\xBB\xBF<r>x</r>\n", "book.xlsx: xl/workbook.xml", log);
    EXPECT_EQ(log.events, (Events{"<r>", "T:x", "</r>"}));
    try {
        XML::parse("", "book.xlsx: xl/workbook.xml", [](const XEvent&) {});
        ADD_FAILURE();
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.description(),
                  "book.xlsx: xl/workbook.xml looks damaged (the XML ends early). Open it in Excel and save a copy, "
                  "then add it again.");
    }
}

// The table starts with "c" and ends with "xml:space". internedName returns a pointer to the table
// entry for a listed name of the given length ("customHeight" is entry 12) and null for a name not
// listed.
TEST(XMLPushParser, InternedNames) {
    const auto& names = XMLPushParser::internedNames();
    EXPECT_EQ(names.front(), "c");
    EXPECT_EQ(names.back(), "xml:space");
    EXPECT_EQ(XMLPushParser::internedName("customHeight", 12), &names[12]);
    EXPECT_EQ(XMLPushParser::internedName("cc", 2), nullptr);
}

} // namespace
} // namespace Corvalen
