/*
 * Tests SourceBinding, which maps the shared-string indices of one source workbook into the output
 * workbook's shared string table. The tests use SheetCopyFixture to open source packages, bind
 * them to the output workbook wb and copy sheets. mapSharedString returns an SSTRef. It is an
 * index into the output table when the item was added or is already there, inline text or rich XML
 * when the table accepts no more items, and empty text when the index names nothing. Over-long
 * texts are cut once and counted in truncated. Claims shared between bindings of one source must
 * not change any result, and copied sheets must carry output indices.
 */
#include "output/SheetCopyFixture.h"

#include "base/CorvalenError.h"
#include "support/ErrorPrinting.h"

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

using SSTRef = SheetTransformConfig::SSTRef;
using SourceBindingTest = SheetCopyFixture;

// 40,000 characters, more than the 32,767 the output keeps, so items built from it are cut.
const std::string longText(40'000, 'a');
// Two runs, one bold; the expected values show the item reaching the output table byte for byte.
const std::string richItem = "<si><r><rPr><b/></rPr><t>bold</t></r><r><t> plain</t></r></si>";

// Items: 0 plain, 1 rich, 2 a long plain text, 3 a long rich text, 4 the same plain text as 0.
WorkbookPackage stringsSource(const std::string& sheetInner = "<sheetData/>") {
    // A one-sheet package named S; its relationships are then replaced so the workbook also points
    // at a shared strings part.
    WorkbookPackage p = SheetCopyFixture::package({"S"}, sheetInner, {});
    p.at("xl/_rels/workbook.xml.rels") =
        relsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"}, {"rId2", "sharedStrings", "sharedStrings.xml"}});
    // Item 3 is the long text inside an italic run; per the first test, its cut ends up as the
    // same plain item as item 2's cut.
    p.set("xl/sharedStrings.xml", std::string("<sst xmlns=\"") + mainNS + "\"><si><t>plain</t></si>" + richItem +
                                      "<si><t>" + longText + "</t></si><si><r><rPr><i/></rPr><t>" + longText +
                                      "</t></r></si><si><t>plain</t></si></sst>");
    return p;
}

TEST_F(SourceBindingTest, SharedStringsAreInternedOnceAndLongTextsCutOnce) {
    SourceBinding& b = bind(open(stringsSource()));
    // The expected cut: the first 32,767 characters.
    const std::string cut(32'767, 'a');
    EXPECT_EQ(b.mapSharedString(0), SSTRef::ofIndex(0));
    EXPECT_EQ(b.mapSharedString(1), SSTRef::ofIndex(1));
    EXPECT_EQ(b.mapSharedString(2), SSTRef::ofIndex(2));
    EXPECT_EQ(b.mapSharedString(3), SSTRef::ofIndex(2)); // the rich text's cut is plain: the same item
    EXPECT_EQ(b.mapSharedString(4), SSTRef::ofIndex(0));
    // Repeating item 2 gives the same index without cutting again, which keeps truncated at 2, one
    // for each of items 2 and 3.
    EXPECT_EQ(b.mapSharedString(2), SSTRef::ofIndex(2));
    EXPECT_EQ(wb->sst().truncated, 2);
    // Five source items collapse to three output items: plain (items 0 and 4), rich (1) and the
    // cut text (2 and 3).
    EXPECT_EQ(wb->sst().count(), 3);
    EXPECT_EQ(wb->sst().added(1), richItem);
    EXPECT_EQ(wb->sst().added(2), "<si><t>" + cut + "</t></si>");
    // Indices the source table does not hold name no item at all.
    EXPECT_EQ(b.mapSharedString(-1), SSTRef::ofText(""));
    EXPECT_EQ(b.mapSharedString(5), SSTRef::ofText(""));
}

TEST_F(SourceBindingTest, OnceTheOutputTableIsFullTextsGoInline) {
    SourceBinding& b = bind(open(stringsSource()));
    // With no room for new items, each string goes inline instead: plain text as text, rich items
    // as their XML.
    wb->sst().maxNew = 0;
    EXPECT_EQ(b.mapSharedString(0), SSTRef::ofText("plain"));
    EXPECT_EQ(b.mapSharedString(1), SSTRef::ofRich(richItem));
    // Inline text is still cut to 32,767 characters.
    EXPECT_EQ(b.mapSharedString(3), SSTRef::ofText(std::string(32'767, 'a')));
    EXPECT_EQ(b.mapSharedString(1), SSTRef::ofRich(richItem));
    // Nothing was added to the table.
    EXPECT_EQ(wb->sst().count(), 0);
}

TEST_F(SourceBindingTest, BindingsSharingClaimsTranslateAsEachWouldAlone) {
    // Two outputs of one source share claims; two more translate alone. The second output's
    // table holds two items, so its later strings go inline, claimed first or not.
    const auto src = open(stringsSource());
    // Four output tables. 0 and 2 have no cap set here, while 1 and 3 are capped at two items, so
    // each claim-sharing binding k has an identically configured standalone twin k + 2.
    SSTBuilder tables[4];
    tables[1].maxNew = tables[3].maxNew = 2;
    std::vector<std::unique_ptr<SourceBinding>> outputs;
    for (SSTBuilder& table : tables) {
        outputs.push_back(std::make_unique<SourceBinding>(src, nullptr, 0, table));
        // Every binding reads the table the source workbook loaded.
        outputs.back()->sstSource = src->sharedStringTable();
    }
    SharedStringClaims claims;
    // Reset with the source table's item count.
    claims.reset(src->sharedStrings().size());
    // Only outputs 0 and 1 join the claims, under distinct ids 0 and 1.
    outputs[0]->shareClaims(claims, 0);
    outputs[1]->shareClaims(claims, 1);
    // (output, source index): taken first by either, again by the same, then by the other.
    const std::vector<std::pair<int, std::int64_t>> lookups = {{0, 0}, {0, 0}, {1, 0}, {1, 4}, {0, 4}, {1, 1}, {1, 1},
                                                               {0, 1}, {1, 2}, {0, 3}, {1, 3}, {0, 2}, {1, 2}, {1, 3},
                                                               {0, 5}, {1, 0}, {0, 3}};
    // Each lookup must give what the standalone twin gives. This covers the out-of-range index 5
    // and the lookups on output 1 after its two-item table is full.
    for (const auto& [k, index] : lookups)
        EXPECT_EQ(outputs[k]->mapSharedString(index), outputs[k + 2]->mapSharedString(index)) << k << " " << index;
    // The tables themselves must also match: item count, references, truncation count and every
    // added item's XML.
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(tables[k].count(), tables[k + 2].count()) << k;
        EXPECT_EQ(tables[k].references(), tables[k + 2].references()) << k;
        EXPECT_EQ(tables[k].truncated, tables[k + 2].truncated) << k;
        for (std::int64_t i = 0; i < tables[k].count(); ++i) EXPECT_EQ(tables[k].added(i), tables[k + 2].added(i)) << k;
    }
}

TEST_F(SourceBindingTest, TheSourceTableIsTheWorkbooksOwn) {
    const auto src = open(stringsSource());
    SourceBinding& b = bind(src);
    EXPECT_EQ(b.sstSource.get(), &src->sharedStrings()); // read once, for the workbook and every binding
    EXPECT_EQ(b.mapSharedString(0), SSTRef::ofIndex(0));

    // A workbook whose relationship names a part it does not hold has no shared strings, as a
    // sheet grid of it reads them.
    WorkbookPackage absent = stringsSource();
    // The relationship still names sharedStrings.xml, but the part is gone.
    absent.remove("xl/sharedStrings.xml");
    SourceBinding& none = bind(open(absent));
    EXPECT_EQ(none.sstSource->size(), 0u);
    // An empty table makes every index out of range, so index 0 maps to empty inline text.
    EXPECT_EQ(none.mapSharedString(0), SSTRef::ofText(""));
}

TEST_F(SourceBindingTest, AStringTableTheZipReaderSetAsideRefusesTheBinding) {
    // Works on raw zip entries so that one entry's compression method can be changed.
    RawZipBuilder zip = stringsSource().builder();
    for (RawEntry& e : zip.entries)
        if (e.name == "xl/sharedStrings.xml") e.method = 12;
    const auto src = open(zip);
    try {
        bind(src);
        // Reaching this line means binding read strings from a part the reader set aside.
        FAIL() << "bound with " << bindings.back()->sstSource->size() << " strings";
    } catch (const CorvalenError& e) {
        // The error names the file and the part, and is compared as a whole.
        EXPECT_EQ(e, CorvalenError::corrupt(src->fileName() + ": xl/sharedStrings.xml", "unsupported compression"));
    }
}

TEST_F(SourceBindingTest, CanonicallyEquivalentSourceItemsStayApartInTheOutput) {
    // An Ohm sign and an Omega, a compatibility ideograph and its unified form.
    WorkbookPackage p = stringsSource();
    p.set("xl/sharedStrings.xml", std::string("<sst xmlns=\"") + mainNS + "\"><si><t>\u2126</t></si><si><t>\u03a9</t></si>"
                                      "<si><t>\uf900</t></si><si><t>\u8c48</t></si></sst>");
    SourceBinding& b = bind(open(p));
    // Four distinct items keep four indices, so interning does not treat canonically equivalent
    // items as equal.
    for (std::int64_t i = 0; i < 4; ++i) EXPECT_EQ(b.mapSharedString(i), SSTRef::ofIndex(i)) << i;
    ASSERT_EQ(wb->sst().count(), 4);
    // The output items keep their own characters rather than a form shared with items 0 and 2.
    EXPECT_EQ(wb->sst().added(1), "<si><t>\u03a9</t></si>");
    EXPECT_EQ(wb->sst().added(3), "<si><t>\u8c48</t></si>");
}

TEST_F(SourceBindingTest, ACopiedSheetNamesItsStringsInTheOutputTable) {
    // A1 uses item 4, B1 item 1, and C1 item 77, which the five-item source does not hold.
    const std::string rows = "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>4</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                             "<c r=\"C1\" t=\"s\"><v>77</v></c></row></sheetData>";
    SourceBinding& b = bind(open(stringsSource(rows)));
    copy(b, b.src->sheets()[0]);
    // Completes the output package so its parts can be read back.
    auto out = finished();
    const std::string sheet = out->data("xl/worksheets/sheet1.xml", 1 << 20);
    // Item 4 has the same text as item 0, so A1 becomes index 0; B1 keeps index 1.
    EXPECT_TRUE(contains(sheet, "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>")) << sheet;
    // The out-of-range index is not carried into the output as a number.
    EXPECT_FALSE(contains(sheet, "<v>77</v>")) << sheet;
    const std::string strings = out->data("xl/sharedStrings.xml", 1 << 20);
    // Item 0's text comes first, then the rich item, in the order the cells asked for them.
    EXPECT_TRUE(contains(strings, "<si><t>plain</t></si>" + richItem)) << strings;
}

TEST_F(SourceBindingTest, ACopiedSheetWritesReferencesBesideCombiningMarksAsItsSourceHadThem) {
    const std::string acute = "\xCC\x81";
    WorkbookPackage p = SheetCopyFixture::package(
        {"S"}, "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>&amp;" +
                   acute + "</t></is></c></row></sheetData>",
        {});
    p.at("xl/_rels/workbook.xml.rels") =
        relsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"}, {"rId2", "sharedStrings", "sharedStrings.xml"}});
    p.set("xl/sharedStrings.xml", std::string("<sst xmlns=\"") + mainNS + "\"><si><t>&gt;" + acute + "</t></si></sst>");
    SourceBinding& b = bind(open(p));
    copy(b, b.src->sheets()[0]);
    auto out = finished();
    // The inline string joins the output's table.
    const std::string strings = out->data("xl/sharedStrings.xml", 1 << 20);
    // Both texts keep their entity reference right before the combining mark, and the inline text
    // follows the source item in the table.
    EXPECT_TRUE(contains(strings, "<si><t>&gt;" + acute + "</t></si><si><t>&amp;" + acute + "</t></si>")) << strings;
}

} // namespace
