/*
 * Checks SSTBuilder, which builds the shared string table. intern and internText return an item's
 * index, adding the item the first time and counting each reference. addText adds without the
 * maxNew cap. stageText, internStaged and dropStaged queue texts ahead of their interning. A base
 * SharedStringList supplies the first indices. write and writeTo send the sst part to a sink as
 * one header call followed by item XML, cut into slices of whole items. Expected items come from
 * SharedStrings::itemXML, and written output is read back with SharedStrings::readData.
 */
#include "workbook/SSTBuilder.h"

#include <gtest/gtest.h>

using Corvalen::SharedString;
using Corvalen::SharedStringList;
using Corvalen::SSTBuilder;
namespace SharedStrings = Corvalen::SharedStrings;

namespace {

// The declaration and the open sst tag without its attributes; each test appends count,
// uniqueCount and the closing ">".
const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
                           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// Collects each sink call as its own string so tests can check how the output is split, not just
// its bytes.
std::vector<std::string> written(const SSTBuilder& sst) {
    std::vector<std::string> calls;
    auto sink = [&](std::string_view bytes) { calls.emplace_back(bytes); };
    sst.write(sink);
    return calls;
}

TEST(SSTBuilderTest, InternCountsReferencesAndReusesIndices) {
    SSTBuilder sst;
    // Equal plain text and the item XML built for it reach the same entry: intern of the XML for
    // "a" returns 0. That gives four references over two distinct items.
    EXPECT_EQ(sst.internText("a"), 0);
    EXPECT_EQ(sst.internText("b"), 1);
    EXPECT_EQ(sst.internText("a"), 0);
    EXPECT_EQ(sst.intern("<si><t>a</t></si>"), 0);
    EXPECT_EQ(sst.references(), 4);
    EXPECT_EQ(sst.count(), 2);
    // Runs make another item.
    EXPECT_EQ(sst.intern("<si><r><t>a</t></r></si>"), 2);
}

// Texts that are canonically equivalent, or compatibility variants, yet different cell texts:
// an item is shared only between byte-identical texts.
struct EquivalentPair {
    // Each pair is checked in both orders, since which form arrives first decides which index it
    // gets.
    const char* what;
    std::string first, second;
};
const std::vector<EquivalentPair> equivalentPairs = {
    {"composed and decomposed", "caf\u00e9", "cafe\u0301"},
    {"Ohm sign and Omega", "\u2126", "\u03a9"},
    {"Kelvin sign and K, a short ASCII text", "\u212a1", "K1"},
    {"Angstrom sign and A with ring", "\u212b", "\u00c5"},
    {"compatibility ideograph and unified form", "\uf900", "\u8c48"},
    {"texts longer than a hash word", "Resistance 4.7 k\u2126 measured", "Resistance 4.7 k\u03a9 measured"},
    {"a text that needs escaping", " \u2126 <", " \u03a9 <"},
};

TEST(SSTBuilderTest, OnlyByteIdenticalItemsAreOne) {
    for (const EquivalentPair& pair : equivalentPairs) {
        for (const bool reversed : {false, true}) {
            const std::string& a = reversed ? pair.second : pair.first;
            const std::string& b = reversed ? pair.first : pair.second;
            const std::string label = std::string(pair.what) + (reversed ? ", reversed" : "");
            SSTBuilder sst;
            ASSERT_EQ(sst.internText(a), 0) << label;
            EXPECT_EQ(sst.internText(b), 1) << label;
            // The item XML of the second form finds the second form's entry, not the first.
            EXPECT_EQ(sst.intern(SharedStrings::itemXML(b)), 1) << label;
            EXPECT_EQ(sst.addText(a), 0) << label;
            // b is staged before a but interned first, so the stage must match each text to its
            // own entry.
            sst.stageText(b);
            sst.stageText(a);
            EXPECT_EQ(sst.internStaged(b), 1) << label;
            EXPECT_EQ(sst.internStaged(a), 0) << label;
            ASSERT_EQ(sst.count(), 2) << label;
            // Each index keeps the exact item XML of the form that created it.
            EXPECT_EQ(sst.added(0), SharedStrings::itemXML(a)) << label;
            EXPECT_EQ(sst.added(1), SharedStrings::itemXML(b)) << label;
            // A form staged first, then the other through the direct path and the stage.
            SSTBuilder staged;
            staged.stageText(a);
            EXPECT_EQ(staged.internStaged(a), 0) << label;
            EXPECT_EQ(staged.internText(b), 1) << label;
            staged.stageText(b);
            EXPECT_EQ(staged.internStaged(b), 1) << label;
        }
    }
}

TEST(SSTBuilderTest, FullTableRefusesOnlyNewItems) {
    SSTBuilder sst;
    // Caps new items from intern and internText at two. Text already in the table is still found
    // past the cap.
    sst.maxNew = 2;
    EXPECT_EQ(sst.internText("a"), 0);
    EXPECT_EQ(sst.internText("b"), 1);
    // A third distinct text is refused with nullopt, and nothing is added.
    EXPECT_EQ(sst.internText("c"), std::nullopt);
    EXPECT_EQ(sst.references(), 2); // unchanged by the refusal
    EXPECT_EQ(sst.count(), 2);
    EXPECT_EQ(sst.internText("a"), 0);
    EXPECT_EQ(sst.references(), 3);
    // add has no limit.
    EXPECT_EQ(sst.addText("c"), 2);
    EXPECT_EQ(sst.addText("c"), 2);
    EXPECT_EQ(sst.references(), 5);
    // Once c has been added, internText finds it even though the cap was passed.
    EXPECT_EQ(sst.internText("c"), 2);
}

TEST(SSTBuilderTest, BaseItemsKeepTheFirstIndicesAndAreNotLookedUp) {
    auto base = std::make_shared<SharedStringList>();
    for (int i = 0; i < 10; ++i) base->append("base" + std::to_string(i));
    // The ten base items take indices 0 to 9, so new items start at 10.
    SSTBuilder sst(base);
    EXPECT_EQ(sst.count(), 10);
    EXPECT_EQ(sst.internText("new"), 10);
    // Base items are not searched, so base3 gets a new index, 11, instead of 3.
    EXPECT_EQ(sst.internText("base3"), 11);
    const std::vector<std::string> calls = written(sst);
    // A small table arrives in two calls: the header, then every item followed by the closing tag.
    ASSERT_EQ(calls.size(), 2u);
    // count is never below uniqueCount, even when base items were never referenced.
    EXPECT_EQ(calls[0], header + " count=\"12\" uniqueCount=\"12\">");
    EXPECT_TRUE(calls[1].starts_with("<si><t>base0</t></si><si><t>base1</t></si>"));
    EXPECT_TRUE(calls[1].ends_with("<si><t>base9</t></si><si><t>new</t></si><si><t>base3</t></si></sst>"));
}

TEST(SSTBuilderTest, WritesHeaderAloneThenItems) {
    SSTBuilder empty;
    // An empty table still writes both counts as zero, and then the closing tag alone.
    EXPECT_EQ(written(empty), (std::vector<std::string>{header + " count=\"0\" uniqueCount=\"0\">", "</sst>"}));

    SSTBuilder one;
    for (int i = 0; i < 3; ++i) one.internText(" x");
    // Three references to one item give count 3 and uniqueCount 1. The leading space calls for
    // xml:space="preserve".
    EXPECT_EQ(written(one), (std::vector<std::string>{header + " count=\"3\" uniqueCount=\"1\">",
                                                      "<si><t xml:space=\"preserve\"> x</t></si></sst>"}));
}

TEST(SSTBuilderTest, WritesIntoAZipEntrySink) {
    // writeTo accepts an object with a writeString member in place of a callable sink.
    struct EntrySink {
        std::vector<std::string> runs;
        void writeString(std::string_view bytes) { runs.emplace_back(bytes); }
    } sink;
    SSTBuilder sst;
    sst.internText("a");
    sst.writeTo(sink);
    EXPECT_EQ(sink.runs, (std::vector<std::string>{header + " count=\"1\" uniqueCount=\"1\">",
                                                   "<si><t>a</t></si></sst>"}));
}

TEST(SSTBuilderTest, LargeTablesReachTheSinkInSlicesOfWholeItems) {
    auto base = std::make_shared<SharedStringList>();
    // A rich base item given as XML with its plain text; it must come out as stored, not rebuilt
    // from "rich".
    base->append("<si><r><t>rich</t></r></si>", "rich");
    base->append(" plain base");
    SSTBuilder sst(base);
    std::string expectedItems = "<si><r><t>rich</t></r></si><si><t xml:space=\"preserve\"> plain base</t></si>";
    for (int i = 0; i < 200'000; ++i) {
        const std::string text = "text number " + std::to_string(i);
        sst.internText(text);
        expectedItems += SharedStrings::itemXML(text);
    }
    const std::vector<std::string> calls = written(sst);
    // 200,002 items of under 100 bytes each must be cut into several slices, not sent in one call.
    ASSERT_GT(calls.size(), 4u);
    EXPECT_EQ(calls[0], header + " count=\"200002\" uniqueCount=\"200002\">");
    std::string items;
    for (std::size_t i = 1; i < calls.size(); ++i) {
        items += calls[i];
        // Every call but the last exceeds sliceBytes by less than 100 bytes and ends on an item
        // end. This fits a slice being closed at the first item end past sliceBytes.
        if (i + 1 < calls.size()) {
            EXPECT_GT(calls[i].size(), SSTBuilder::sliceBytes) << i;
            EXPECT_LT(calls[i].size(), SSTBuilder::sliceBytes + 100) << i;
            EXPECT_TRUE(calls[i].ends_with("</si>")) << i;
        }
    }
    EXPECT_TRUE(calls.back().ends_with("</si></sst>"));
    EXPECT_EQ(items, expectedItems + "</sst>");

    // What is written reads back item for item.
    const SharedStringList back = SharedStrings::readData(calls[0] + items, "f", "f: p", 1 << 30, 1 << 30);
    ASSERT_EQ(back.size(), 200'002u);
    EXPECT_TRUE(back[0].isRich);
    EXPECT_EQ(back[1].plain, " plain base");
    EXPECT_EQ(back[200'001].plain, "text number 199999");
}

TEST(SSTBuilderTest, ItemsAcrossChunkEndsAndLongerThanAChunkKeepTheirBytes) {
    SSTBuilder sst;
    sst.maxNew = 1'000'000;
    std::vector<std::string> items;
    // Lengths that step over every chunk end, one item longer than a whole chunk and one of
    // exactly a chunk, with short items after each.
    for (int i = 0; i < 3000; ++i) items.push_back("<si><t>" + std::string(1 + (i * 37) % 700, 'a' + i % 26) + std::to_string(i) + "</t></si>");
    items.insert(items.begin() + 1500, "<si><t>" + std::string(SSTBuilder::chunkBytes + 5, 'L') + "</t></si>");
    // Exactly chunkBytes of 'C' with no item markup. intern is expected to keep even this byte for
    // byte and return its index.
    items.insert(items.begin() + 2000, std::string(SSTBuilder::chunkBytes, 'C'));
    // All 3002 items are distinct and new, so each index equals its position.
    for (std::size_t i = 0; i < items.size(); ++i) ASSERT_EQ(sst.intern(items[i]), static_cast<std::int64_t>(i));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(sst.added(static_cast<std::int64_t>(i)), items[i]) << i;
        EXPECT_EQ(sst.intern(items[i]), static_cast<std::int64_t>(i)) << i;
    }
    std::string all;
    for (const std::string& call : written(sst)) all += call;
    std::string expected;
    for (const std::string& item : items) expected += item;
    // Drops the header up to its closing quote and ">" so that only the item bytes and the end tag
    // are compared.
    EXPECT_EQ(all.substr(all.find("\">") + 2), expected + "</sst>");
    // One item alone is longer than a chunk and another is a full chunk, so the stored bytes must
    // exceed two chunks.
    EXPECT_GT(sst.memoryBytes(), 2 * SSTBuilder::chunkBytes);
}

TEST(SSTBuilderTest, EquivalentFormsStayApartAfterTheIndexGrows) {
    // One form of each text first; the index grows several times before the other forms are
    // looked up, through every path.
    for (const EquivalentPair& pair : equivalentPairs) {
        SSTBuilder sst;
        // 3000 first forms plus 20,000 fillers force the index to grow several times before any
        // second form is seen.
        const std::int64_t count = 3000, fillers = 20'000;
        for (std::int64_t i = 0; i < count; ++i)
            ASSERT_EQ(sst.internText(pair.first + std::to_string(i)), i) << pair.what;
        for (std::int64_t i = 0; i < fillers; ++i) sst.internText("filler " + std::to_string(i));
        for (std::int64_t i = 0; i < count; ++i) {
            const std::string first = pair.first + std::to_string(i), second = pair.second + std::to_string(i);
            // Second forms are added in order after all first forms and fillers: for i = 7 that is
            // 3000 + 20000 + 7 = 23007.
            const std::int64_t own = count + fillers + i;
            // Cycles the lookup path of the second form by i modulo 3: internText, intern of item
            // XML, then staging.
            if (i % 3 == 0) {
                EXPECT_EQ(sst.internText(second), own) << pair.what << " " << i;
            } else if (i % 3 == 1) {
                EXPECT_EQ(sst.intern(SharedStrings::itemXML(second)), own) << pair.what << " " << i;
            } else {
                sst.stageText(second);
                sst.stageText(first);
                EXPECT_EQ(sst.internStaged(second), own) << pair.what << " " << i;
                EXPECT_EQ(sst.internStaged(first), i) << pair.what << " " << i;
            }
            EXPECT_EQ(sst.internText(first), i) << pair.what << " " << i;
            EXPECT_EQ(sst.addText(second), own) << pair.what << " " << i;
        }
        // 2 × 3000 + 20,000 = 26,000 entries, so no second form was merged into a first.
        ASSERT_EQ(sst.count(), 2 * count + fillers) << pair.what;
        EXPECT_EQ(sst.added(7), SharedStrings::itemXML(pair.first + "7")) << pair.what;
        EXPECT_EQ(sst.added(count + fillers + 7), SharedStrings::itemXML(pair.second + "7")) << pair.what;
    }
}

TEST(SSTBuilderTest, AReservedIndexKeepsEveryItemAndItsNumber) {
    // Short texts (held in the index itself) and longer ones, each looked up again later; the
    // index is sized before any item, part way (rebuilt around the items it holds), below what
    // it holds (no change) and far beyond it.
    std::vector<std::string> texts;
    // Odd positions get short numeric texts and even ones longer texts, so both kinds of index
    // entry are used.
    for (int i = 0; i < 6000; ++i) texts.push_back(i % 2 ? std::to_string(i) : "a longer text number " + std::to_string(i));
    struct Case {
        std::size_t after, items;
    };
    // Each case is {item count when reserve is called, size reserved}: at the start, early and
    // above the final size, below what is already held, and far above it.
    for (const Case c : {Case{0, 5000}, Case{100, 6000}, Case{3000, 10}, Case{2500, 300'000}}) {
        SCOPED_TRACE(std::to_string(c.items) + " after " + std::to_string(c.after));
        SSTBuilder reserved, plain;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (i == c.after) {
                const std::size_t before = reserved.memoryBytes();
                reserved.reserve(c.items);
                // Growth is checked only when reserve asks for more than twice the items held. It
                // must then add at least 16 bytes per reserved item.
                if (c.items > 2 * c.after) {
                    EXPECT_GE(reserved.memoryBytes() - before, c.items * 16);
                }
            }
            ASSERT_EQ(reserved.internText(texts[i]), plain.internText(texts[i])) << i;
            // texts[i / 2] is always an earlier text, so this is a lookup of an existing entry in
            // both builders.
            ASSERT_EQ(reserved.internText(texts[i / 2]), plain.internText(texts[i / 2])) << i;
        }
        EXPECT_EQ(reserved.count(), 6000);
        EXPECT_EQ(reserved.references(), plain.references());
        EXPECT_TRUE(written(reserved) == written(plain));
        // All 6000 texts are distinct and were first added in order, so each text's index is its
        // position.
        for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(reserved.internText(texts[i]), static_cast<std::int64_t>(i));
    }
}

TEST(SSTBuilderTest, StagedTextsMatchInterningEachText) {
    // Rows staged as they are written, or some rows ahead: the fetches run ahead while earlier
    // texts are still being added, the index grows, and the cap is reached.
    std::vector<std::vector<std::string>> rows(2000);
    for (int r = 0; r < 2000; ++r)
        for (int c = 0; c < r % 9; ++c)
            rows[r].push_back(std::to_string((r * 7 + c * 13) % 4000) + (c % 3 == 0 ? " K\u0308" : ""));
    for (const std::size_t ahead : {0, 1, 2, 5, 300}) {
        SSTBuilder staged, plain;
        staged.maxNew = plain.maxNew = 3000;
        // Pre-stages the first `ahead` rows, so staging runs that many rows ahead of interning.
        for (std::size_t r = 0; r < std::min(ahead, rows.size()); ++r)
            for (const std::string& text : rows[r]) staged.stageText(text);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // Row r + ahead is staged before row r is interned. With ahead 0 a row is staged just
            // before its own texts.
            if (r + ahead < rows.size())
                for (const std::string& text : rows[r + ahead]) staged.stageText(text);
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                ASSERT_EQ(staged.internStaged(rows[r][c]), plain.internText(rows[r][c])) << ahead << " " << r << " " << c;
        }
        // Each staged text was taken by its internStaged call, so nothing is left on the stage.
        EXPECT_EQ(staged.stagedCount(), 0u);
        EXPECT_EQ(staged.references(), plain.references()) << ahead;
        EXPECT_EQ(written(staged), written(plain)) << ahead;
    }
}

TEST(SSTBuilderTest, OnlyTheOldestStagedTextIsTakenFromTheStage) {
    SSTBuilder sst;
    // sameAsA has a's characters in separate storage, so it is not the staged object.
    const std::string a = "alpha", b = "beta", c = "gamma", sameAsA = "alpha";
    for (const std::string* text : {&a, &b, &c}) sst.stageText(*text);
    // Equal characters elsewhere, or a later staged text, are interned directly.
    EXPECT_EQ(sst.internStaged(sameAsA), 0);
    // c is staged but not the oldest, so it is interned directly as item 1 and stays on the stage.
    EXPECT_EQ(sst.internStaged(c), 1);
    EXPECT_EQ(sst.stagedCount(), 3u);
    // a is the oldest staged text: taken from the stage, it finds item 0, leaving b and c.
    EXPECT_EQ(sst.internStaged(a), 0);
    sst.dropStaged(c); // not the oldest: nothing dropped
    EXPECT_EQ(sst.stagedCount(), 2u);
    // b is now the oldest, so dropStaged removes it without interning it.
    sst.dropStaged(b);
    EXPECT_EQ(sst.internStaged(c), 1);
    EXPECT_EQ(sst.stagedCount(), 0u);
    EXPECT_EQ(sst.count(), 2);
    // References: sameAsA, c, a and c again. The dropped b adds none.
    EXPECT_EQ(sst.references(), 4);
}

TEST(SSTBuilderTest, AMillionAddedItemsStayCompact) {
    SSTBuilder sst;
    for (int i = 0; i < 1'000'000; ++i) sst.addText(std::to_string(i));
    EXPECT_EQ(sst.count(), 1'000'000);
    // Adding a text that is already present returns its index and adds no item.
    EXPECT_EQ(sst.addText("123456"), 123'456);
    // About 22 bytes of item XML, 8 of offset and 8 of index slots per item.
    const double perItem = static_cast<double>(sst.memoryBytes()) / 1'000'000;
    EXPECT_LT(perItem, 80.0) << perItem;
}

} // namespace
