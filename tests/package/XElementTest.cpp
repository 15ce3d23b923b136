/*
 * Checks XElement, a tree whose child nodes are elements, Text runs kept as escaped XML, and Other
 * raw nodes such as comments. parse keeps the last top-level element and refuses documents that
 * have none; xmlData and write serialize the tree. Child lookups go by local name and attribute
 * lookups by qualified name. An XElement copy is a handle to a shared node, so edits through any
 * handle show in every tree that holds the node, while deepCopy makes an independent tree. Further
 * tests cover canonicalKey, prefix and namespace edits, and repair of invalid UTF-8 on output.
 */
#include "package/XElement.h"

#include "package/XMLWriter.h"
#include "base/CorvalenError.h"

#include <gtest/gtest.h>

namespace Corvalen {
namespace {

// The prolog and the comments outside the root are dropped, while the comment inside becomes an
// Other node; CDATA content becomes a Text run already escaped, so "<>" is stored as &lt;&gt;.
TEST(XElement, ParsesTheRootWithItsChildrenAndWritesThemBack) {
    const XElement root = XElement::parse(
        "<?xml version=\"1.0\"?><!-- a --><r a=\"1\"><!-- b --><x:c/> t <![CDATA[<>]]></r><!-- c -->", "t.xlsx: x.xml");
    EXPECT_EQ(root.name(), "r");
    EXPECT_EQ(root.attrs(), (std::vector<XAttr>{{"a", "1"}}));
    const auto children = root.childNodes();
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(std::get<XElement::Other>(children[0]).raw, "<!-- b -->");
    EXPECT_EQ(std::get<XElement>(children[1]).name(), "x:c");
    EXPECT_EQ(std::get<XElement::Text>(children[2]).raw, " t ");
    EXPECT_EQ(std::get<XElement::Text>(children[3]).raw, "&lt;&gt;");
    EXPECT_EQ(root.xmlData(), "<r a=\"1\"><!-- b --><x:c/> t &lt;&gt;</r>");
}

TEST(XElement, WritesTextStillEscapedAndAttributesEscapedAgain) {
    // Text keeps its entities as written, so &#65; survives. Attribute values are decoded on parse
    // and escaped again on write, in double quotes with the tab as &#9;. An empty start and end
    // pair is written self-closing.
    const XElement root = XElement::parse("<r v='a&amp;&quot;b&#9;'>x &amp; &#65; y<e></e></r>", "t");
    EXPECT_EQ(root.attr("v"), "a&\"b\t");
    EXPECT_EQ(root.xmlData(), "<r v=\"a&amp;&quot;b&#9;\">x &amp; &#65; y<e/></r>");
}

TEST(XElement, TextRunsWrittenSideBySideNeverCloseACDATASection) {
    // A CDATA section's run and the text beside it join when written; where they would spell "]]>",
    // which XML forbids in text, its ">" is written as the entity and reads the same.
    struct Case {
        std::string document;
        std::string written;
    };
    // In the first case the CDATA section holds "x]]" and is followed by the text ">", so the
    // joined run "x]]>" is written with &gt;. In the last case "]]x>" contains no "]]>" and is
    // unchanged.
    const std::vector<Case> cases = {
        {"<a><![CDATA[x]]]]>></a>", "<a>x]]&gt;</a>"},
        {"<a><![CDATA[x]]]>]></a>", "<a>x]]&gt;</a>"},
        {"<a>]<![CDATA[]]]>></a>", "<a>]]&gt;</a>"},
        {"<a><![CDATA[]]]>]<![CDATA[>]]></a>", "<a>]]&gt;</a>"},
        {"<a><![CDATA[]]]>]<b/>></a>", "<a>]]<b/>></a>"},  // an element between them: nothing to change
        {"<a><![CDATA[]]]]><!--c-->></a>", "<a>]]<!--c-->></a>"},
        {"<a>]]<![CDATA[x]]>></a>", "<a>]]x></a>"},
    };
    for (const Case& c : cases) {
        const XElement root = XElement::parse(c.document, "t");
        EXPECT_EQ(root.xmlData(), c.written) << c.document;
        // Reading the written form back gives the same decoded text, so the entity changes nothing
        // that a reader sees.
        EXPECT_EQ(XElement::parse(root.xmlData(), "t").text(), root.text()) << c.document;
    }
}

TEST(XElement, LookupsByLocalNameAndAttributesByQualifiedName) {
    // child("c") finds x:c first, by local name, while a prefixed query matches nothing; attr
    // needs the full name, so r:id and id are separate.
    const XElement root = XElement::parse("<r r:id='1' id='2'><x:c n='1'/><c n='2'/><d/></r>", "t");
    ASSERT_TRUE(root.child("c"));
    EXPECT_EQ(root.child("c")->attr("n"), "1");
    EXPECT_FALSE(root.child("x:c"));
    EXPECT_FALSE(root.child("zz"));
    EXPECT_EQ(root.children("c").size(), 2u);
    EXPECT_EQ(root.elements().size(), 3u);
    EXPECT_EQ(root.attr("r:id"), "1");
    EXPECT_EQ(root.attr("id"), "2");
    EXPECT_FALSE(root.attr("x"));
    EXPECT_EQ(root.child("c")->localName(), "c");
}

TEST(XElement, SecondTopLevelElementReplacesTheFirst) {
    EXPECT_EQ(XElement::parse("<a/><b/>", "t").name(), "b");
}

TEST(XElement, TextIsDecodedOverTheSubtree) {
    // text joins the decoded text of all descendants and skips comments.
    EXPECT_EQ(XElement::parse("<a>x &amp; <b>y</b><!--z--></a>", "t").text(), "x & y");
    // References beside combining marks are decoded too, and a tree written out reads back the same.
    const XElement marked = XElement::parse("<a v='&gt;&#x301;'>&lt;\xCC\x81<b>&#65;\xCC\x81</b></a>", "t");
    EXPECT_EQ(marked.text(), "<\xCC\x81" "A\xCC\x81");
    EXPECT_EQ(marked.attr("v"), ">\xCC\x81");
    EXPECT_EQ(marked.xmlData(), "<a v=\"&gt;\xCC\x81\">&lt;\xCC\x81<b>&#65;\xCC\x81</b></a>");
    EXPECT_EQ(XElement::parse(marked.xmlData(), "t").attr("v"), ">\xCC\x81");
}

TEST(XElement, DocumentsWithoutAnElementAreRefused) {
    // Each input ends before any element and raises the same corrupt error naming the source
    // passed in; mismatched tags also throw.
    for (const std::string doc : {"<?xml version=\"1.0\"?>", "<!-- only -->", ""}) {
        try {
            XElement::parse(doc, "t.xlsx: x.xml");
            ADD_FAILURE() << doc;
        } catch (const CorvalenError& e) {
            EXPECT_EQ(e, CorvalenError::corrupt("t.xlsx: x.xml", "the XML ends early"));
        }
    }
    EXPECT_THROW(XElement::parse("<a><b></a>", "t"), CorvalenError);
}

TEST(XElement, SetAttr) {
    // setAttr replaces a value in place, appends a new name at the end, removes a name on nullopt
    // and ignores removal of a name that is absent.
    XElement e("e", {{"a", "1"}, {"b", "2"}});
    e.setAttr("a", "9");
    EXPECT_EQ(e.attrs(), (std::vector<XAttr>{{"a", "9"}, {"b", "2"}}));
    e.setAttr("c", "3");
    EXPECT_EQ(e.attrs(), (std::vector<XAttr>{{"a", "9"}, {"b", "2"}, {"c", "3"}}));
    e.setAttr("a", std::nullopt);
    EXPECT_EQ(e.attrs(), (std::vector<XAttr>{{"b", "2"}, {"c", "3"}}));
    e.setAttr("zz", std::nullopt);
    EXPECT_EQ(e.attrs(), (std::vector<XAttr>{{"b", "2"}, {"c", "3"}}));

    // Attributes of a parsed element, whose list sits amid others', can grow too.
    XElement root = XElement::parse("<r><a x='1'/><b y='2'/></r>", "t");
    // a is a handle to the parsed child, so the attribute it gains appears in the root's output.
    XElement a = *root.child("a");
    a.setAttr("z", "3");
    EXPECT_EQ(root.xmlData(), "<r><a x=\"1\" z=\"3\"/><b y=\"2\"/></r>");
}

TEST(XElement, ChildListEdits) {
    // The list from childNodes is edited as a local vector and installed with setChildNodes, so
    // the text stays first and i lands before a; elements counts only the element nodes.
    XElement root = XElement::parse("<r>t<a/><b/></r>", "t");
    root.append(XElement("c"));
    ASSERT_EQ(root.elements().size(), 3u);
    EXPECT_EQ(root.elements()[2].name(), "c");

    auto children = root.childNodes();
    children.insert(children.begin() + 1, XElement("i"));
    children.push_back(XElement::Other{"<!--e-->"});
    root.setChildNodes(children);
    const auto elements = root.elements();
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[0].name(), "i");
    EXPECT_EQ(root.xmlData(), "<r>t<i/><a/><b/><c/><!--e--></r>");

    // Removes b; a name with no match leaves the tree unchanged.
    root.removeChildren("b");
    root.removeChildren("absent");
    EXPECT_EQ(root.xmlData(), "<r>t<i/><a/><c/><!--e--></r>");
    root.setChildNodes({});
    EXPECT_EQ(root.xmlData(), "<r/>");
}

TEST(XElement, HandlesReferToTheSameElement) {
    XElement parent("p");
    XElement child("c");
    parent.append(child);
    child.setAttr("late", "1"); // a change after appending shows in the parent
    child.append(XElement("g"));
    EXPECT_EQ(parent.xmlData(), "<p><c late=\"1\"><g/></c></p>");

    // One element in two trees is the same element in both.
    XElement other = XElement::parse("<o><x/><y/><z/></o>", "t");
    other.append(child);
    child.setName("k");
    EXPECT_EQ(parent.xmlData(), "<p><k late=\"1\"><g/></k></p>");
    EXPECT_EQ(other.xmlData(), "<o><x/><y/><z/><k late=\"1\"><g/></k></o>");
    EXPECT_TRUE(*parent.child("k") == *other.child("k"));
    EXPECT_FALSE(*other.child("x") == *other.child("y"));

    // Handles taken before the stores merged still work.
    XElement y = *other.child("y");
    // Appending other into parent merges their stores, and y still edits the node that both
    // outputs show.
    parent.append(other);
    y.setAttr("n", "2");
    EXPECT_EQ(parent.xmlData(), "<p><k late=\"1\"><g/></k><o><x/><y n=\"2\"/><z/><k late=\"1\"><g/></k></o></p>");
}

TEST(XElement, DeepCopyIsIndependent) {
    XElement root = XElement::parse("<r a='1'>t<b><c/></b><!--o--></r>", "t");
    // Edits to the copy, at its root and in a nested element, leave the original's output
    // unchanged.
    XElement copy = root.deepCopy();
    copy.child("b")->setAttr("x", "1");
    copy.setAttr("a", "2");
    EXPECT_EQ(root.xmlData(), "<r a=\"1\">t<b><c/></b><!--o--></r>");
    EXPECT_EQ(copy.xmlData(), "<r a=\"2\">t<b x=\"1\"><c/></b><!--o--></r>");
}

TEST(XElement, CanonicalKey) {
    // Attributes sort by name with equal names kept in order, text is trimmed at both ends,
    // comments are dropped, and each closing tag is written as </>.
    const XElement a = XElement::parse("<f b=\"2\" a=\"1\"> x <!--n--></f>", "t");
    const XElement b = XElement::parse("<f a=\"1\" b=\"2\">x</f>", "t");
    EXPECT_EQ(a.canonicalKey(), "<f a=\"1\" b=\"2\">x</>");
    EXPECT_EQ(a.canonicalKey(), b.canonicalKey());
    // Attribute values compare decoded; text compares as written.
    EXPECT_EQ(XElement::parse("<f a='&amp;'/>", "t").canonicalKey(), XElement::parse("<f a='&#38;'/>", "t").canonicalKey());
    EXPECT_NE(XElement::parse("<f>&amp;</f>", "t").canonicalKey(), XElement::parse("<f>&#38;</f>", "t").canonicalKey());
    // Nested elements, stable order of equal names, and the closing that does not repeat the name.
    EXPECT_EQ(XElement::parse("<a z='1' y='2' y='3'><b/>\n\xC2\xA0 k\t</a>", "t").canonicalKey(),
              "<a y=\"2\" y=\"3\" z=\"1\"><b></>k</>");
}

TEST(XElement, PrefixesAndNamespaces) {
    // removePrefixedAttributes drops prefixed attributes at every depth but keeps xmlns: and xml:
    // ones; stripPrefix renames only the names with exactly that prefix, so xy:a stays.
    XElement attrs = XElement::parse("<a xmlns:r=\"u\" r:id=\"1\" xml:space=\"preserve\" b=\"2\"><c r:x='1' y='2'/></a>", "t");
    attrs.removePrefixedAttributes();
    EXPECT_EQ(attrs.xmlData(), "<a xmlns:r=\"u\" xml:space=\"preserve\" b=\"2\"><c y=\"2\"/></a>");

    XElement names = XElement::parse("<x:a><x:b/><xy:a/><c/></x:a>", "t");
    names.stripPrefix("x");
    EXPECT_EQ(names.xmlData(), "<a><b/><xy:a/><c/></a>");

    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    XElement prefixed = XElement::parse("<x:styleSheet xmlns:x=\"" + main + "\"><x:fonts/></x:styleSheet>", "t");
    // A default xmlns for the main namespace is added only when the root's prefix is bound to it
    // and no default namespace exists; the four cases below each break one of those conditions.
    prefixed.addDefaultMainNamespace();
    prefixed.stripPrefix("x");
    EXPECT_EQ(prefixed.xmlData(), "<styleSheet xmlns:x=\"" + main + "\" xmlns=\"" + main + "\"><fonts/></styleSheet>");

    const std::vector<std::string> unchanged = {
        "<styleSheet xmlns:x=\"" + main + "\"/>",                      // no prefix
        "<x:s xmlns:x=\"" + main + "\" xmlns=\"other\"/>",             // a default namespace already
        "<x:s xmlns:x=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"/>", // another namespace
        "<x:s xmlns:y=\"" + main + "\"/>",                             // the prefix is not bound
    };
    for (const std::string& doc : unchanged) {
        XElement e = XElement::parse(doc, "t");
        const std::string before = e.xmlData();
        e.addDefaultMainNamespace();
        EXPECT_EQ(e.xmlData(), before) << doc;
    }
}

TEST(XElement, WriteLeavesTheSinkAlone) {
    int calls = 0;
    auto sink = [&](std::string_view) { ++calls; };
    XMLWriter writer(sink);
    // 2 << 20 is 2,097,152 bytes of text; write leaves all of it in buf, plus the 7 bytes of
    // <r></r>, without calling the sink.
    XElement::parse("<r>" + std::string(2 << 20, 'x') + "</r>", "t").write(writer);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(writer.buf.size(), (std::size_t{2} << 20) + 7);
}

TEST(XElement, InvalidUTF8InTheTreeIsRepairedOnTheWayOut) {
    // The byte that is not valid UTF-8 in the name is replaced on output by a valid three-byte
    // sequence.
    XElement e("a\xFF");
    EXPECT_EQ(e.xmlData(), "<a\xEF\xBF\xBD/>");
}

} // namespace
} // namespace Corvalen
