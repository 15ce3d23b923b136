/*
 * Checks XML::wellFormednessFault, which answers std::nullopt for a document it accepts and
 * otherwise a fixed English sentence describing what is wrong. One test runs documents that must
 * pass, and one pairs each bad document with its exact sentence. A third nests elements 200,000
 * deep to show that depth alone is handled. Expected sentences are compared verbatim, so rewording
 * a message in the checker means editing the table below as well.
 */
#include "package/XMLWellFormed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Corvalen {
namespace {

// One row of the rejection table: the input and the exact sentence the checker must return for it.
struct Case {
    std::string document;
    std::string fault; // empty: well-formed
};

// The list covers declarations in both quote styles and in versions 1.0 and 1.1, comments and
// processing instructions after the root, and prefixes declared on the very tag that uses them. It
// also has an empty default namespace undeclaring an inherited one, the xml prefix bound to its
// fixed URI, all five predefined entities, decimal and hex character references, ] ]> split by a
// space in text, a CDATA section holding ]] right before its terminator, multi-byte UTF-8 names,
// and two attributes sharing a local name under different namespace URIs.
TEST(XMLWellFormed, WellFormedDocumentsPass) {
    const std::vector<std::string> documents = {
        "<a/>",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a/>",
        "<?xml version='1.1' encoding='utf-8'?><a/>",
        "<?xml version=\"1.0\"?>\n<!-- c --><?pi data?>\n<a>\n</a>\n<!---->\n",
        "<c:chartSpace xmlns:c=\"u\" xmlns:a=\"v\"><c:chart a:x=\"1\" x=\"2\"><a:p/></c:chart></c:chartSpace>",
        "<a xmlns=\"u\"><b xmlns=\"\"/></a>",
        "<a xml:space=\"preserve\" xmlns:xml=\"http://www.w3.org/XML/1998/namespace\">x</a>",
        "<a b='&lt;&amp;&gt;&quot;&apos;&#9;&#x10FFFF;' c=\"'\" d='\"'>x &lt; y &gt; z ] ]> &#65;&#x1F600;</a>",
        "<a><![CDATA[<&]]]]><b></b ></a>",
        "<\xC3\xA9l\xC3\xA9ment \xE4\xB8\xAD=\"1\" _-.\xC2\xB7=\"\"/>",
        "<a>\xEF\xBF\xBD\xF0\x9F\x98\x80 e\xCC\x81\t\r\n</a>",
        "<a x:b=\"1\" y:b=\"2\" xmlns:x=\"u\" xmlns:y=\"v\"/>",
    };
    // Streaming the document into the failure message makes a failing row identify itself.
    for (const std::string& d : documents) EXPECT_EQ(XML::wellFormednessFault(d), std::nullopt) << d;
}

// Several rows sit on a boundary. A leading space makes the declaration an ordinary processing
// instruction, so its target xml counts as reserved. Two prefixes bound to the same u show that
// attributes are compared by namespace URI and local name, not by the prefix written.
// &#99999999999; must come out as a disallowed character, so the number may not wrap into a valid
// code point. &#65 without a semicolon is malformed, while &amp without one is unclosed.
TEST(XMLWellFormed, EachFaultIsNamed) {
    using namespace std::string_literals;
    const std::vector<Case> cases = {
        {"", "there is no root element"},
        {"<!-- only -->", "there is no root element"},
        {"x<a/>", "there is text outside the root element"},
        {"<a/>x", "there is text outside the root element"},
        {"<a/><b/>", "there is markup after the root element"},
        {"<!DOCTYPE a><a/>", "it has a document type declaration"},
        {"<a><!ENTITY x 'y'></a>", "it has markup that XML does not allow there"},
        {"<a>", "an element is not closed"},
        {"<a><b></a></b>", "an end tag does not match its start tag"},
        {"<a></a ", "an end tag is not closed"},
        {"<a", "a tag is not closed"},
        {"<\" \"=\"\">></>", "a name is not an XML name"},   // what a lenient reader takes as an element
        {"<a></>", "a name is not an XML name"},
        {"<1a/>", "a name is not an XML name"},
        {"<a b='1'c='2'/>", "attributes are not separated by white space"},
        {"<a b/>", "an attribute has no value"},
        {"<a b=1/>", "an attribute value is not quoted"},
        {"<a b='1/>", "an attribute value is not closed"},
        {"<a b='<'/>", "an attribute value holds <"},
        {"<a b='1' b='2'/>", "an attribute is written twice"},
        {"<a x:b='1' y:b='2' xmlns:x='u' xmlns:y='u'/>", "an attribute is written twice"},
        {"<a>&</a>", "an & does not begin a reference"},
        {"<a>& b</a>", "an & does not begin a reference"},
        {"<a>&bogus;</a>", "a reference names an entity that is not defined"},
        {"<a>&amp</a>", "a reference is not closed"},
        {"<a>&#;</a>", "a character reference is malformed"},
        {"<a>&#x;</a>", "a character reference is malformed"},
        {"<a>&#+65;</a>", "a character reference is malformed"},
        {"<a>&#65</a>", "a character reference is malformed"},
        {"<a>&#1;</a>", "a character reference names a character that XML does not allow"},
        {"<a>&#xD800;</a>", "a character reference names a character that XML does not allow"},
        {"<a>&#99999999999;</a>", "a character reference names a character that XML does not allow"},
        {"<a b='&#0;'/>", "a character reference names a character that XML does not allow"},
        {"<a>\x01</a>", "it holds a character that XML does not allow"},
        {"<a>\xEF\xBF\xBE</a>", "it holds a character that XML does not allow"},
        {"<a b='\x1F'/>", "it holds a character that XML does not allow"},
        {"<a>\xFF</a>", "it is not UTF-8"},
        {"<a>\xED\xA0\x80</a>", "it is not UTF-8"},
        {"<a>\xC3</a>", "it is not UTF-8"},
        {"<a\xC3/>", "it is not UTF-8"},
        {"<a>]]></a>", "text holds ]]>"},
        {"<a><!-- a -- b --></a>", "a comment holds --"},
        {"<a><!-- a ---></a>", "a comment holds --"},
        {"<a><!-- a </a>", "a comment is not closed"},
        {"<a><![CDATA[x</a>", "a CDATA section is not closed"},
        {"<a><![CDATA[\x02]]></a>", "it holds a character that XML does not allow"},
        {"<a><?xml version='1.0'?></a>", "a processing instruction target is reserved"},
        {"<a/><?XmL x?>", "a processing instruction target is reserved"},
        {"<a><?p:q x?></a>", "a processing instruction target holds a colon"},
        {"<a><?p\x01?></a>", "a processing instruction is malformed"},
        {"<a><?p x</a>", "a processing instruction is not closed"},
        {"<?xml encoding='UTF-8'?><a/>", "the XML declaration is malformed"},
        {"<?xml version='2.0'?><a/>", "the XML declaration is malformed"},
        {"<?xml version='1.0' standalone='maybe'?><a/>", "the XML declaration is malformed"},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", "the XML declaration names an encoding other than UTF-8"},
        {" <?xml version='1.0'?><a/>", "a processing instruction target is reserved"},
        {"<p:a/>", "a namespace prefix is not declared"},
        {"<a p:b='1'/>", "a namespace prefix is not declared"},
        {"<a><p:b xmlns:p='u'/><p:c/></a>", "a namespace prefix is not declared"}, // out of scope again
        {"<a:b:c xmlns:a='u'/>", "a name is not a qualified name"},
        {"<a: xmlns:a='u'/>", "a name is not a qualified name"},
        {"<:a/>", "a name is not a qualified name"},
        {"<a:-b xmlns:a='u'/>", "a name is not a qualified name"},
        {"<xmlns:a/>", "an element has the prefix xmlns"},
        {"<a xmlns:p=''/>", "a namespace prefix is bound to nothing"},
        {"<a xmlns:xml='u'/>", "a namespace declaration is reserved"},
        {"<a xmlns:p='http://www.w3.org/XML/1998/namespace'/>", "a namespace declaration is reserved"},
        {"<a xmlns:xmlns='u'/>", "a namespace declaration is reserved"},
        {"<a xmlns='http://www.w3.org/2000/xmlns/'/>", "a namespace declaration is reserved"},
    };
    // The optional is compared with a string, so a row fails both when the checker accepts the
    // document and when it names a different problem.
    for (const Case& c : cases) EXPECT_EQ(XML::wellFormednessFault(c.document), c.fault) << c.document;
}

TEST(XMLWellFormed, DeepNestingNeedsNoRecursion) {
    // At 200,000 levels, a checker that used one call frame per open element would need that many
    // nested frames.
    const int depth = 200'000;
    std::string deep;
    for (int k = 0; k < depth; ++k) deep += "<a>";
    for (int k = 0; k < depth; ++k) deep += "</a>";
    EXPECT_EQ(XML::wellFormednessFault(deep), std::nullopt);
    // Dropping the final > leaves the last end tag as </a, so the whole document is walked and the
    // problem is only found at its very end.
    deep.resize(deep.size() - 1);
    EXPECT_EQ(XML::wellFormednessFault(deep), "an end tag is not closed");
}

} // namespace
} // namespace Corvalen
