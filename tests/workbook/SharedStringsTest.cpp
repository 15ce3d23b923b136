/*
 * Checks how shared string items are read and written. SharedStringReader turns sst events into a
 * SharedStringList under an item limit and a text budget. SharedStrings::readData and read feed it
 * from a string or a package part. itemXML and isPlainItemText make and recognise item XML for
 * plain text. Each entry holds its plain text, an isRich flag and, in rawStored, the item XML when
 * that XML can't be rebuilt from the text. The parser's fastItems path, which hands simple items
 * to the reader whole, is checked against the event path for equal lists, errors and budget use.
 */
#include "workbook/SharedStrings.h"
#include "package/XMLEscaping.h"
#include "package/XMLPushParser.h"

#include "support/WorkbookPackage.h"
#include "base/CorvalenError.h"
#include "base/CorvalenLimits.h"
#include "workbook/OPCPackage.h"
#include "support/ErrorPrinting.h"

#include <gtest/gtest.h>

using Corvalen::CorvalenError;
using Corvalen::OPCPackage;
using Corvalen::SharedString;
using Corvalen::SharedStringList;
using Corvalen::SharedStringReader;
namespace SharedStrings = Corvalen::SharedStrings;
using namespace Corvalen::Testing;

namespace {

// 2^40, far above any item count or byte count used here.
const std::int64_t noLimit = std::int64_t{1} << 40;

// Wraps items in an sst root with the main namespace. As the error tests show, the file name is
// used in too-large errors and the part label in corrupt ones.
SharedStringList readItems(const std::string& items, std::int64_t itemLimit = noLimit, std::int64_t budget = noLimit) {
    return SharedStrings::readData("<sst xmlns='" + std::string(mainNS) + "'>" + items + "</sst>", "book.xlsx",
                                   "book.xlsx: xl/sharedStrings.xml", itemLimit, budget);
}

// Returns the error the read throws, or nullopt if the read succeeds.
std::optional<CorvalenError> readError(const std::string& items, std::int64_t itemLimit, std::int64_t budget) {
    try {
        readItems(items, itemLimit, budget);
    } catch (const CorvalenError& e) {
        return e;
    }
    return std::nullopt;
}

// What one item costs against the budget.
std::int64_t budgetOf(const std::string& item) {
    // A reader with no limits, so budgetUsed reports this one item's full cost.
    SharedStringReader reader("book.xlsx", noLimit, noLimit);
    Corvalen::XML::parse("<sst>" + item + "</sst>", "l", reader);
    return reader.budgetUsed();
}

// stored is nullopt when the item XML can be rebuilt from plain. rich marks items made of runs.
struct ItemCase {
    std::string xml;
    std::string plain;
    std::optional<std::string> stored;
    bool rich;
};

TEST(SharedStringsTest, ReadsItems) {
    // The cases show what forces stored XML: several t elements, phonetic runs, attributes,
    // whitespace between elements, runs or nested elements. Comments are dropped from stored XML
    // and prefixes are removed, while namespace declarations stay. _xHHHH_ escapes are decoded
    // after runs join ("_x00" + "41_" gives "A"). Lower-case hex is accepted, while upper-case X,
    // short, surrogate or unterminated escapes stay as text.
    const ItemCase cases[] = {
        {"<si><t>abc</t></si>", "abc", std::nullopt, false},
        {"<si><t xml:space=\"preserve\"> a </t></si>", " a ", std::nullopt, false},
        {"<si><t/></si>", "", std::nullopt, false},
        {"<si><t>a &amp; b&#x41;</t></si>", "a & bA", std::nullopt, false},
        {"<si><t>a &amp; b</t><t>c</t></si>", "a & bc", "<si><t>a &amp; b</t><t>c</t></si>", false},
        {"<si><t>\xE6\xBC\xA2</t><rPh sb=\"0\" eb=\"1\"><t>\xE3\x81\x8B</t></rPh><phoneticPr fontId=\"1\"/></si>",
         "\xE6\xBC\xA2",
         "<si><t>\xE6\xBC\xA2</t><rPh sb=\"0\" eb=\"1\"><t>\xE3\x81\x8B</t></rPh><phoneticPr fontId=\"1\"/></si>", false},
        {"<si><r><rPr><b/><rFont val=\"A&amp;B\"/></rPr><t>A</t></r><r><t>B</t></r></si>", "AB",
         "<si><r><rPr><b/><rFont val=\"A&amp;B\"/></rPr><t>A</t></r><r><t>B</t></r></si>", true},
        {"<si><r ><t>x</t></r></si>", "x", "<si><r><t>x</t></r></si>", true},
        {"<si count=\"1\"><t>a</t></si>", "a", "<si count=\"1\"><t>a</t></si>", false},
        {"<si><t foo=\"1\">a</t></si>", "a", "<si><t foo=\"1\">a</t></si>", false},
        {"<si>\n  <t>a</t>\n</si>", "a", "<si>\n  <t>a</t>\n</si>", false},
        {"<si><t>a</t><!-- note --><t>b</t></si>", "ab", "<si><t>a</t><t>b</t></si>", false},
        {"<si><t>a<?pi x?></t></si>", "a", std::nullopt, false},
        {"<si><r><t>_x00</t></r><r><t>41_</t></r></si>", "A", "<si><r><t>_x00</t></r><r><t>41_</t></r></si>", true},
        {"<x:si xmlns:x=\"urn:m\"><x:r><x:t>A</x:t></x:r></x:si>", "A",
         "<si xmlns:x=\"urn:m\"><r><t>A</t></r></si>", true},
        {"<si><t>_x005F_x0041_</t></si>", "_x0041_", std::nullopt, false},
        {"<si><t>a_x000D_b_x000d_</t></si>", "a\rb\r", std::nullopt, false},
        {"<si><t>_X0041_ _x004_ _xD800_ _x0041</t></si>", "_X0041_ _x004_ _xD800_ _x0041", std::nullopt, false},
        {"<si><t>a</t><t/></si>", "a", "<si><t>a</t><t/></si>", false},
        {"<si><t><b>x</b></t></si>", "x", "<si><t><b>x</b></t></si>", false},
        {"<si><t>&gt;\xCC\x81</t></si>", ">\xCC\x81", std::nullopt, false},
        {"<si><r><t>&lt;\xCC\x81</t></r><r><t>&#65;\xCC\x81</t></r></si>", "<\xCC\x81" "A\xCC\x81",
         "<si><r><t>&lt;\xCC\x81</t></r><r><t>&#65;\xCC\x81</t></r></si>", true},
        // A single t known to be stored only once what follows it arrives.
        {"<si><t xml:space=\"preserve\"> a&amp;</t><rPh sb=\"0\" eb=\"1\"><t>b</t></rPh></si>", " a&",
         "<si><t xml:space=\"preserve\"> a&amp;</t><rPh sb=\"0\" eb=\"1\"><t>b</t></rPh></si>", false},
        {"<x:si><x:t xml:space=\"preserve\">a </x:t><x:t/></x:si>", "a ",
         "<si><t xml:space=\"preserve\">a </t><t/></si>", false},
        {"<si><t xml:space=\"default\">a</t><t>b</t></si>", "ab", "<si><t xml:space=\"default\">a</t><t>b</t></si>", false},
        {"<si><t></t><r><t>b</t></r></si>", "b", "<si><t/><r><t>b</t></r></si>", true},
    };
    for (const ItemCase& c : cases) {
        const SharedStringList list = readItems(c.xml);
        ASSERT_EQ(list.size(), 1u) << c.xml;
        const Corvalen::SharedStringRef item = list[0];
        EXPECT_EQ(item.plain, c.plain) << c.xml;
        EXPECT_EQ(item.rawStored, c.stored) << c.xml;
        EXPECT_EQ(item.isRich, c.rich) << c.xml;
        // An item costs its plain size plus any stored XML size: "<si><t>abc</t></si>" costs 3 and
        // nothing more.
        const std::int64_t expectedBudget =
            static_cast<std::int64_t>(c.plain.size() + (c.stored ? c.stored->size() : 0));
        EXPECT_EQ(budgetOf(c.xml), expectedBudget) << c.xml;
    }
}

// What the reader makes of a part, the usual items read whole by the parser or not, and how
// many it read whole.
struct ReadOutcome {
    // Set when the read finished; error is set instead when it threw.
    std::optional<SharedStringList> list;
    std::optional<CorvalenError> error;
    std::int64_t budget = 0;
    // Counts calls to the fastItems callback, meaning items the parser handed over whole.
    int fastItems = 0;
};

// Feeds the document in pieces of `chunk` bytes (the last may be shorter). Only when fast is set
// is the fastItems callback installed; it counts each call and forwards the item to the reader.
// The budget is read even after an error.
ReadOutcome readFed(const std::string& doc, bool fast, std::size_t chunk, std::int64_t itemLimit, std::int64_t budget) {
    ReadOutcome out;
    SharedStringReader reader("book.xlsx", itemLimit, budget);
    auto item = [&](std::string_view text, std::span<const Corvalen::XAttr> attrs) {
        ++out.fastItems;
        reader.item(text, attrs);
    };
    Corvalen::XMLPushParser parser("book.xlsx: p", reader);
    // Without this callback every item reaches the reader as ordinary events.
    if (fast) parser.fastItems = item;
    try {
        for (std::size_t at = 0; at < doc.size(); at += chunk) parser.feed(std::string_view(doc).substr(at, chunk));
        parser.finish();
        out.list = reader.take();
    } catch (const CorvalenError& e) {
        out.error = e;
    }
    out.budget = reader.budgetUsed();
    return out;
}

TEST(SharedStringsTest, ItemsReadWholeMakeTheEntriesTheirEventsMake) {
    // readWhole says whether the unlimited run must use the fast path at least once; either way,
    // results must match the event path.
    const struct {
        std::string items;
        bool readWhole;
    } cases[] = {
        {"<si><t>abc</t></si>", true},
        {"<si><t xml:space=\"preserve\"> a  b </t></si>", true},
        {"<si><t></t></si><si><t xml:space=\"preserve\"></t></si>", true},
        {"<si><t>a &amp; b&#x41;&lt;&gt;x</t></si>", true},
        {"<si><t>_x0041_ _x005F_x0041_ _xD800_ a_x00</t></si>", true},
        {"<si><t>&#95;x0041_ b_x00&#52;1_</t></si>", true},
        {"<si><t>\xC3\xA9\xE6\xBC\xA2 \xF0\x9F\x98\x80</t></si>", true},
        {"<si><t>a > b</t></si>\n<si><t>c</t></si>", true},
        // Inside an item left open by a broken part: its events.
        {"<a><si><t>x</t></b></c><si><t>y</t></si>", true},
        // Other shapes take the ordinary path.
        {"<si><t>a\rb\r\n</t></si>", false},
        {"<si><t>a\xFF\xC3</t></si>", false},
        {"<si><t/></si>", false},
        {"<si/>", false},
        {"<si><t xml:space=\"default\">a</t></si>", false},
        {"<si><t xml:space='preserve'> a</t></si>", false},
        {"<si><t  xml:space=\"preserve\"> a</t></si>", false},
        {"<si><t foo=\"1\">a</t></si>", false},
        {"<si count=\"1\"><t>a</t></si>", false},
        {"<si ><t>a</t></si>", false},
        {"<si>\n<t>a</t></si>", false},
        {"<si><t>a</t ></si>", false},
        {"<si><t>a</t><t>b</t></si>", false},
        {"<si><t>a</t><t/></si>", false},
        {"<si><r><rPr><b/></rPr><t>a</t></r></si>", false},
        {"<si><t>\xE6\xBC\xA2</t><rPh sb=\"0\" eb=\"1\"><t>\xE3\x81\x8B</t></rPh><phoneticPr fontId=\"1\"/></si>", false},
        {"<x:si xmlns:x=\"urn:m\"><x:t>A</x:t></x:si>", false},
        {"<si><x:t>A</x:t></si>", false},
        {"<si><t>a<!-- c -->b</t></si>", false},
        {"<si><t>a<?pi x?></t></si>", false},
        {"<si><t><![CDATA[a<b&c]]></t></si>", false},
        {"<si><tx>a</tx></si>", false},
        {"<si><t>a</t></si", false},
        {"<si><t>abc", false},
    };
    // Unlimited, a budget the larger items pass (also when only their XML would), one item.
    const std::int64_t limits[][2] = {{noLimit, noLimit}, {noLimit, 6}, {noLimit, 0}, {1, noLimit}};
    for (const auto& c : cases) {
        const std::string doc = "<sst xmlns='" + std::string(mainNS) + "'>" + c.items + "</sst>";
        for (const auto& limit : limits) {
            // The reference outcome comes from events alone, with the whole document in one feed.
            const ReadOutcome events = readFed(doc, false, doc.size(), limit[0], limit[1]);
            // The fast path is run with the whole document and with one byte per feed, so each
            // item is split across feeds.
            for (const std::size_t chunk : {doc.size(), std::size_t{1}}) {
                const ReadOutcome fast = readFed(doc, true, chunk, limit[0], limit[1]);
                const std::string where = c.items + " in chunks of " + std::to_string(chunk) + ", limits " +
                                          std::to_string(limit[0]) + "/" + std::to_string(limit[1]);
                EXPECT_EQ(fast.list, events.list) << where;
                EXPECT_EQ(fast.error, events.error) << where;
                EXPECT_EQ(fast.budget, events.budget) << where;
                // Fast-path use is only required without limits, since a limit can end the read
                // before a simple item is reached.
                if (limit[0] == noLimit && limit[1] == noLimit) {
                    EXPECT_EQ(fast.fastItems > 0, c.readWhole) << where;
                }
            }
        }
    }
}

TEST(SharedStringsTest, ItemsKeepTheirOrderAndOtherElementsAreIgnored) {
    // The t inside extLst is ignored; only si children become items, in document order.
    const SharedStringList list = readItems("<extLst><t>no</t></extLst><si><t>0</t></si>\n<si><t>1</t></si><si><t/></si>");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].plain, "0");
    EXPECT_EQ(list[1].plain, "1");
    EXPECT_EQ(list[2].plain, "");
    EXPECT_TRUE(readItems("").empty());
    // A root with no namespace and no items gives an empty list.
    EXPECT_TRUE(SharedStrings::readData("<sst/>", "f", "f: p", 10, 10).empty());
}

TEST(SharedStringsTest, BudgetReachedExactlyPassesAndOneByteMoreThrows) {
    const std::string mib(1'048'576, 'a');
    const std::string two = "<si><t>" + mib + "</t></si><si><t>" + mib + "</t></si>";
    // Two items of 1 MiB each reach the 2 MiB budget exactly, which passes. The one-byte item "x"
    // then goes over.
    EXPECT_EQ(readItems(two, noLimit, 2 * 1'048'576).size(), 2u);
    const auto error = readError(two + "<si><t>x</t></si>", noLimit, 2 * 1'048'576);
    EXPECT_EQ(error, CorvalenError::tooLarge("book.xlsx has too much text to process (more than 2 MB of text in its "
                                             "shared strings).")
                         .naming("book.xlsx"));
    // Stored items count their XML too.
    EXPECT_EQ(readItems("<si><r><t>ab</t></r></si>", noLimit, 2 + 25).size(), 1u);
    EXPECT_TRUE(readError("<si><r><t>ab</t></r></si>", noLimit, 2 + 24));
}

TEST(SharedStringsTest, ItemLimitReachedExactlyPassesAndOneMoreThrows) {
    EXPECT_EQ(readItems("<si><t>a</t></si><si><t>b</t></si><si><t>c</t></si>", 3).size(), 3u);
    EXPECT_EQ(readError("<si><t>a</t></si><si><t>b</t></si><si><t>c</t></si><si><t/></si>", 3, noLimit),
              CorvalenError::tooLarge("The workbook has too many distinct strings."));
    // The budget is tested first.
    EXPECT_EQ(readError("<si><t>a</t></si><si><t>bc</t></si>", 1, 2),
              CorvalenError::tooLarge("book.xlsx has too much text to process (more than 0 MB of text in its shared "
                                      "strings).")
                  .naming("book.xlsx"));
}

TEST(SharedStringsTest, AnOpenItemCountsItsBytesAsTheyArrive) {
    // The part ends inside a huge item: its runs pass the budget before the end is reached, so the
    // budget, not the cut, is what stops the read.
    std::string runs;
    // 50 runs of 100 characters give 5000 bytes of text against a budget of 1000.
    for (int i = 0; i < 50; ++i) runs += "<r><t>" + std::string(100, 'x') + "</t></r>";
    const auto error = [&](const std::string& doc) -> std::optional<CorvalenError> {
        try {
            SharedStrings::readData(doc, "book.xlsx", "book.xlsx: p", noLimit, 1000);
        } catch (const CorvalenError& e) {
            return e;
        }
        return std::nullopt;
    };
    EXPECT_EQ(error("<sst><si>" + runs), CorvalenError::tooLarge("book.xlsx has too much text to process (more than 0 MB "
                                                                 "of text in its shared strings).")
                                             .naming("book.xlsx"));
    // The first 300 bytes of runs stay under the budget, so the cut end is what is reported.
    EXPECT_EQ(error("<sst><si>" + runs.substr(0, 300)), CorvalenError::corrupt("book.xlsx: p", "the XML ends early"));
}

TEST(SharedStringsTest, RawTextLargerThanTheBudgetIsDroppedOnlyForPlainItems) {
    // Character references make the XML five times the text: a plain item still fits ...
    std::string refs;
    // 200 references make 1000 bytes of XML for 200 bytes of text.
    for (int i = 0; i < 200; ++i) refs += "&#65;";
    const SharedStringList plain = readItems("<si><t>" + refs + "</t></si>", noLimit, 300);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].plain, std::string(200, 'A'));
    // ... a stored one does not, and is refused as soon as it is known to be stored.
    EXPECT_TRUE(readError("<si><t>" + refs + "</t><phoneticPr/></si>", noLimit, 300));
    // Whitespace before the end of si also makes an item stored, as in ReadsItems.
    EXPECT_TRUE(readError("<si><t>" + refs + "</t>\n</si>", noLimit, 300));
}

// Each test writes a minimal workbook with the given shared strings part into a temporary folder,
// then opens it as a package.
class SharedStringsPackageTest : public ::testing::Test {
protected:
    TempDir dir;

    std::unique_ptr<OPCPackage> package(const std::string& sst) {
        WorkbookPackage p = WorkbookPackage::minimal();
        p.set("xl/sharedStrings.xml", sst);
        p.writeTo(dir / "Q3.xlsx");
        return std::make_unique<OPCPackage>(dir / "Q3.xlsx");
    }
    // Returns the error from reading the part with the given item and byte limits, or nullopt.
    std::optional<CorvalenError> error(const std::string& sst, std::int64_t items, std::int64_t bytes) {
        try {
            SharedStrings::read(*package(sst), "xl/sharedStrings.xml", items, bytes);
        } catch (const CorvalenError& e) {
            return e;
        }
        return std::nullopt;
    }
};

TEST_F(SharedStringsPackageTest, StreamsThePartFromThePackage) {
    std::string sst = "<sst xmlns='" + std::string(mainNS) + "'>";
    for (int i = 0; i < 50'000; ++i) sst += "<si><t>item " + std::to_string(i) + "</t></si>";
    sst += "</sst>";
    // 50,000 items read with the library's own limits, checking that the last one arrives intact.
    const SharedStringList list = SharedStrings::read(*package(sst), "xl/sharedStrings.xml",
                                                      Corvalen::CorvalenLimits::maxSharedStrings,
                                                      Corvalen::CorvalenLimits::maxSharedStringBytes);
    ASSERT_EQ(list.size(), 50'000u);
    EXPECT_EQ(list[49'999].plain, "item 49999");
}

TEST_F(SharedStringsPackageTest, FailuresNameTheFile) {
    // A part cut short and an empty part both fail as corrupt, named by file and part.
    EXPECT_EQ(error("<sst><si><t>a</t></si>", 10, 100),
              CorvalenError::corrupt("Q3.xlsx: xl/sharedStrings.xml", "the XML ends early"));
    EXPECT_EQ(error("", 10, 100), CorvalenError::corrupt("Q3.xlsx: xl/sharedStrings.xml", "the XML ends early"));
    // A huge part passes the budget with the file named.
    std::string huge = "<sst>";
    for (int i = 0; i < 3000; ++i) huge += "<si><t>" + std::string(1000, 'a' + i % 26) + "</t></si>";
    huge += "</sst>";
    EXPECT_EQ(error(huge, 10'000, 2 * 1'048'576),
              CorvalenError::tooLarge("Q3.xlsx has too much text to process (more than 2 MB of text in its shared "
                                      "strings).")
                  .naming("Q3.xlsx"));
    EXPECT_EQ(error("<sst/>", 10, 100), std::nullopt);
    const auto missing = [&] {
        try {
            // Asks for a part the package lacks; the error names the file and the missing part.
            SharedStrings::read(*package("<sst/>"), "xl/other.xml", 10, 100);
        } catch (const CorvalenError& e) {
            return std::optional(e);
        }
        return std::optional<CorvalenError>();
    }();
    EXPECT_EQ(missing, CorvalenError::corrupt("Q3.xlsx", "part xl/other.xml is missing"));
}

TEST(SharedStringsTest, AMillionShortItemsStayCompact) {
    std::string sst = "<sst>";
    sst.reserve(30'000'000);
    for (int i = 0; i < 1'000'000; ++i) sst += "<si><t>s" + std::to_string(i) + "</t></si>";
    sst += "</sst>";
    // No limits, so memory use alone is what the test measures.
    const SharedStringList list = SharedStrings::readData(sst, "f", "f: p", noLimit, noLimit);
    ASSERT_EQ(list.size(), 1'000'000u);
    EXPECT_EQ(list[123'456].plain, "s123456");
    const double perItem = static_cast<double>(list.memoryBytes()) / 1'000'000;
    // About 7 bytes of text, 4 of offset and 1 of kind, with growth slack: far from the 80 or so
    // bytes of an item held as separate strings.
    EXPECT_LT(perItem, 24.0) << perItem;
}

TEST(SharedStringsTest, ListRoundTripsItems) {
    SharedStringList list;
    list.append(SharedString("plain"));
    // Item XML given with its plain text makes a stored item. Runs make it rich, while several t
    // elements alone do not.
    list.append(SharedString("<si><r><t>x</t></r></si>", "x"));
    list.append(SharedString("<si><t>y</t><t/></si>", "y"));
    // A bare string_view appends a plain item; even the empty text writes an si with an empty t.
    list.append(std::string_view(""));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].value(), SharedString("plain"));
    EXPECT_EQ(list[1].value(), SharedString("<si><r><t>x</t></r></si>", "x"));
    EXPECT_TRUE(list[1].isRich);
    EXPECT_FALSE(list[2].isRich);
    EXPECT_EQ(list[2].xml(), "<si><t>y</t><t/></si>");
    EXPECT_EQ(list[3].xml(), "<si><t></t></si>");
    EXPECT_EQ(list[0].xml(), "<si><t>plain</t></si>");
}

struct ItemXMLCase {
    std::string text;
    std::string xml;
};

TEST(SharedStringsTest, ItemXMLOfPlainText) {
    // Opening of an item whose text needs xml:space="preserve".
    const std::string p = "<si><t xml:space=\"preserve\">";
    // Leading or trailing whitespace, doubled spaces, line feeds and non-ASCII spaces call for
    // preserve, while a lone inner tab does not. A carriage return is written as _x000D_, and text
    // that looks like an escape has its underscore escaped as _x005F_.
    const ItemXMLCase cases[] = {
        {"two words", "<si><t>two words</t></si>"},
        {" lead", p + " lead</t></si>"},
        {"trail ", p + "trail </t></si>"},
        {"two  spaces", p + "two  spaces</t></si>"},
        {"line\nfeed", p + "line\nfeed</t></si>"},
        {"nbsp\u00A0", p + "nbsp\u00A0</t></si>"},
        {"\u3000ideographic", p + "\u3000ideographic</t></si>"},
        {"a \u0301", p + "a \u0301</t></si>"}, // the last character begins with a space
        {"tab\tinside", "<si><t>tab\tinside</t></si>"},
        {"cr\rinside", "<si><t>cr_x000D_inside</t></si>"},
        {"a & <b>", "<si><t>a &amp; &lt;b&gt;</t></si>"},
        {"_x0041_", "<si><t>_x005F_x0041_</t></si>"},
        // The escape of the following control character would complete a look-alike.
        {"_x0041\r", p + "_x005F_x0041_x000D_</t></si>"},
        {std::string("_x005F\0", 7) + "!", "<si><t>_x005F_x005F_x0000_!</t></si>"},
        {"_x0041\t", p + "_x0041\t</t></si>"},
        {"", "<si><t></t></si>"},
    };
    for (const ItemXMLCase& c : cases) {
        EXPECT_EQ(SharedStrings::itemXML(c.text), c.xml) << c.text;
        // What is written reads back as the same text.
        const SharedStringList back = readItems(c.xml);
        EXPECT_EQ(back[0].plain, c.text);
        EXPECT_FALSE(back[0].rawStored);
    }
}

// The plain check reads sixteen bytes at a time: it must agree with the byte rule at every offset,
// and a text it calls plain must need no escaping.
TEST(SharedStringsTest, PlainTextCheckAgreesWithTheByteRuleAtEveryOffset) {
    // The rule: the first and last bytes must be visible ASCII. Inner bytes must be visible,
    // meaning printable ASCII other than space, &, <, >, _, or any byte from 0x80 except 0xEF. An
    // inner space is allowed only when the byte before it is not a space.
    const auto byteRule = [](std::string_view t) {
        const auto visible = [](unsigned char c) {
            return (c > 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '_') || (c >= 0x80 && c != 0xEF);
        };
        if (t.empty() || static_cast<unsigned char>(t.front()) >= 0x80 || static_cast<unsigned char>(t.back()) >= 0x80 ||
            !visible(t.front()) || !visible(t.back()))
            return false;
        for (std::size_t i = 1; i + 1 < t.size(); ++i) {
            if (t[i] == ' ' && t[i - 1] != ' ') continue;
            if (!visible(static_cast<unsigned char>(t[i]))) return false;
        }
        return true;
    };
    // Bytes placed into a run of 'k' at each position, covering each branch of the rule.
    const char odd[] = {' ', '&', '<', '>', '_', '\x7F', '\x1F', '\t', '\n', '\0', '\x80', '\xEF', '\xC3', '~', '!'};
    std::size_t plain = 0, checked = 0;
    // Lengths 1 to 50 put each odd byte in every position of a sixteen-byte block and in the short
    // tails.
    for (std::size_t n = 1; n <= 50; ++n) {
        const std::string base(n, 'k');
        for (std::size_t at = 0; at < n; ++at) {
            for (const char c : odd) {
                // Alone, or twice: side by side and further apart (a second space that is no
                // neighbour must not count as one).
                for (const std::size_t gap : {0, 1, 2, 3, 4, 5, 8}) {
                    std::string t = base;
                    t[at] = c;
                    if (gap > 0 && at + gap < n) t[at + gap] = c;
                    const bool expected = byteRule(t);
                    ASSERT_EQ(SharedStrings::isPlainItemText(t), expected) << n << " " << at << " " << int(c) << " " << gap;
                    ++checked;
                    if (!expected) continue;
                    ++plain;
                    std::string escaped;
                    Corvalen::XML::appendEscapedCellText(escaped, t);
                    // Text the check calls plain must come out of cell text escaping unchanged.
                    EXPECT_EQ(escaped, t);
                }
            }
        }
    }
    // At least a tenth of the cases must be plain, so the escaping check above is not left empty.
    EXPECT_GT(plain, checked / 10);
}

} // namespace
