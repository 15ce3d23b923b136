#include "workbook/SourceWorkbook.h"

#include "support/WorkbookPackage.h"
#include "base/CorvalenError.h"
#include "support/ErrorPrinting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using Corvalen::CorvalenError;
using Corvalen::DefinedName;
using Corvalen::SheetRef;
using Corvalen::SkippedSheet;
using Corvalen::SourceWorkbook;
using Corvalen::XAttr;
using namespace Corvalen::Testing;

namespace {

const std::string sheetXML = std::string("<worksheet xmlns=\"") + mainNS + "\"><sheetData/></worksheet>";

class SourceWorkbookTest : public ::testing::Test {
protected:
    TempDir dir;

    std::shared_ptr<SourceWorkbook> open(const WorkbookPackage& p, const std::string& name = "book.xlsx") {
        p.writeTo(dir / name);
        return SourceWorkbook::open(dir / name);
    }
    std::optional<CorvalenError> openingError(const WorkbookPackage& p) {
        try {
            open(p);
        } catch (const CorvalenError& e) {
            return e;
        }
        return std::nullopt;
    }
    // A package with the given workbook inner XML and workbook relationships, plus sheet parts.
    static WorkbookPackage book(const std::string& inner, const std::vector<std::vector<std::string>>& rels,
                                const std::vector<std::string>& sheetParts = {"xl/worksheets/sheet1.xml"}) {
        WorkbookPackage p = WorkbookPackage::minimal({});
        p.set("xl/workbook.xml", workbookXML(inner));
        p.set("xl/_rels/workbook.xml.rels", relsXML(rels));
        for (const std::string& part : sheetParts) p.set(part, sheetXML);
        return p;
    }
};

TEST_F(SourceWorkbookTest, SheetsKeepTheirPositionWhenAnEntryIsSkipped) {
    const auto wb = open(book("<sheets>"
                              "<sheet name='S1' sheetId='1' r:id='rId1'/>"
                              "<sheet name='S2' sheetId='2' r:id='rId2'/>"           // part missing
                              "<sheet name='S3' sheetId='x' state='hidden' r:id='rId3'/>"
                              "<sheet sheetId='4' r:id='rId1'/>"                      // no name
                              "<sheet name='S5' r:id='rId9'/>"                        // no relationship
                              "<sheet name='S6' sheetId='6'/>"                        // no id
                              "<sheet name='S7' sheetId='-3' r:id='rId4'/>"           // external target
                              "<sheet name='S8' sheetId='+8' state='veryHidden' xr:id='rId5' "
                              "xmlns:xr='urn:other'/>"                                // any prefix of id
                              "<sheet name='S9' sheetId='99999999999999999999' r:id='rId6'/>"
                              "</sheets>"
                              "<definedNames><definedName name='N' localSheetId='2'>S3!A1</definedName></definedNames>",
                              {{"rId1", "worksheet", "worksheets/sheet1.xml"},
                               {"rId2", "worksheet", "worksheets/sheet2.xml"},
                               {"rId3", "chartsheet", "/xl/chartsheets/sheet3.xml"},
                               {"rId4", "worksheet", "https://example.com/x.xml", "External"},
                               {"rId5", "dialogsheet", "../../xl/worksheets/sheet1.xml"},
                               {"rId6", "worksheet", "worksheets/sheet1.xml"}},
                              {"xl/worksheets/sheet1.xml", "xl/chartsheets/sheet3.xml"}));
    const std::string ws = std::string(relNS) + "/";
    const std::vector<SheetRef> expected = {
        {"S1", 1, "rId1", "xl/worksheets/sheet1.xml", "visible", SheetRef::Kind::worksheet, 0},
        {"S3", 3, "rId3", "xl/chartsheets/sheet3.xml", "hidden", SheetRef::Kind::chartsheet, 2},
        {"S8", 8, "rId5", "xl/worksheets/sheet1.xml", "veryHidden", SheetRef::Kind::other, 7},
        {"S9", 9, "rId6", "xl/worksheets/sheet1.xml", "visible", SheetRef::Kind::worksheet, 8},
    };
    EXPECT_EQ(wb->sheets(), expected);
    const std::vector<SkippedSheet> skipped = {{"S2", "its part is missing"},
                                               {"(unnamed)", "its part is missing"},
                                               {"S5", "its part is missing"},
                                               {"S6", "its part is missing"},
                                               {"S7", "its part is missing"}};
    EXPECT_EQ(wb->skippedSheets(), skipped);
    ASSERT_EQ(wb->worksheets().size(), 2u);
    EXPECT_EQ(wb->worksheets()[1].name, "S9");
    EXPECT_EQ(wb->definedNames().at(0).localSheetId, 2); // still the third sheet element, S3
    EXPECT_EQ(wb->sheets()[1].index, 2);
    EXPECT_EQ(wb->sheetNamed("S3")->part, "xl/chartsheets/sheet3.xml");
    EXPECT_FALSE(wb->sheetNamed("s3"));
}

TEST_F(SourceWorkbookTest, AWorkbookWithoutSheetsOpensEmpty) {
    const auto wb = open(book("<workbookPr/>", {}));
    EXPECT_TRUE(wb->sheets().empty());
    EXPECT_TRUE(wb->skippedSheets().empty());
    EXPECT_TRUE(wb->definedNames().empty());
}

TEST_F(SourceWorkbookTest, DefinedNamesKeepTheirOtherAttributesAndDecodedFormula) {
    const auto wb = open(book("<definedNames>"
                              "<definedName name='Total' comment='sum' localSheetId='0' hidden='true'>"
                              "SUM(Sheet1!$A$1:$A$3)&amp;&quot;x&quot;</definedName>"
                              "<definedName name='Cap' hidden='True' localSheetId='z' x:y='1'>1</definedName>"
                              "<definedName hidden='1'>dropped</definedName>"
                              "<definedName name='Zero' hidden='1'/>"
                              "</definedNames>",
                              {}));
    const std::vector<DefinedName> expected = {
        {"Total", 0, true, {XAttr{"comment", "sum"}}, "SUM(Sheet1!$A$1:$A$3)&\"x\""},
        {"Cap", std::nullopt, false, {XAttr{"x:y", "1"}}, "1"},
        {"Zero", std::nullopt, true, {}, ""},
    };
    EXPECT_EQ(wb->definedNames(), expected);
}

TEST_F(SourceWorkbookTest, FlagsAndSettingsReadOnlyExactTrueValues) {
    struct Case {
        std::string inner;
        bool date1904, protection, pivots;
        std::vector<XAttr> calc;
    } cases[] = {
        {"<workbookPr date1904='true'/>", true, false, false, {}},
        {"<workbookPr date1904='1'/>", true, false, false, {}},
        {"<workbookPr date1904='TRUE'/>", false, false, false, {}},
        {"<workbookPr date1904='yes'/><workbookPr date1904='1'/>", false, false, false, {}}, // the first one counts
        {"<workbookProtection lockWindows='1'/>", false, true, false, {}},
        {"<workbookProtection lockStructure='0'/>", false, false, false, {}},
        {"<workbookProtection lockStructure='true' lockWindows='0'/>", false, true, false, {}},
        {"<pivotCaches><pivotCache cacheId='1' r:id='rId9'/></pivotCaches>", false, false, true, {}},
        {"<calcPr calcId='191029' refMode='R1C1' calcMode='manual' fullCalcOnLoad='1'/>", false, false, false,
         {XAttr{"refMode", "R1C1"}, XAttr{"calcMode", "manual"}}},
    };
    for (const auto& c : cases) {
        const auto wb = open(book(c.inner, {}));
        EXPECT_EQ(wb->date1904(), c.date1904) << c.inner;
        EXPECT_EQ(wb->hasWorkbookProtection(), c.protection) << c.inner;
        EXPECT_EQ(wb->hasPivotCaches(), c.pivots) << c.inner;
        EXPECT_EQ(wb->calcSettings(), c.calc) << c.inner;
    }
}

TEST_F(SourceWorkbookTest, PartPathsComeFromTheFirstInternalRelationshipOfEachType) {
    WorkbookPackage p = book("", {{"rId1", "styles", "https://example.com/s.xml", "External"},
                                  {"rId2", "styles", "styles.xml"},
                                  {"rId3", "sharedStrings", "/xl/sharedStrings.xml"},
                                  {"rId4", "externalLink", "externalLinks/externalLink2.xml"},
                                  {"rId5", "externalLink", "https://x/", "External"},
                                  {"rId6", "externalLink", "externalLinks/externalLink1.xml"}});
    p.set("xl/styles.xml", std::string("<styleSheet xmlns='") + mainNS + "'/>");
    const auto wb = open(p);
    EXPECT_EQ(wb->stylesPart(), std::nullopt); // the first styles relationship is external
    EXPECT_EQ(wb->sstPart(), "xl/sharedStrings.xml");
    EXPECT_EQ(wb->themePart(), std::nullopt);
    EXPECT_EQ(wb->externalLinkParts(),
              (std::vector<std::string>{"xl/externalLinks/externalLink2.xml", "xl/externalLinks/externalLink1.xml"}));
    EXPECT_EQ(wb->workbookRels().items.size(), 6u);
}

TEST_F(SourceWorkbookTest, AVBAProjectIsFoundByRelationshipOrByName) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> rels;
        std::vector<std::string> extraParts;
        bool vba;
    } cases[] = {
        {"nothing", {}, {}, false},
        {"relationship", {{"rId1", "http://schemas.microsoft.com/office/2006/relationships/vbaProject", "vbaProject.bin"}},
         {}, true},
        {"entry named in upper case", {}, {"XL/vbaProject.bin"}, true},
        {"entry elsewhere", {}, {"xl/media/vbaProject.bin"}, false},
    };
    for (const auto& c : cases) {
        WorkbookPackage p = book("", c.rels);
        for (const auto& part : c.extraParts) p.set(part, "VBA");
        const auto wb = open(p);
        EXPECT_EQ(wb->hasVBA(), c.vba) << c.what;
        EXPECT_EQ(wb->isMacroEnabled(), c.vba) << c.what;
    }
    // A VBA project kept only for copying still counts.
    WorkbookPackage p = book("", {});
    Corvalen::Testing::RawZipBuilder zip = p.builder();
    zip.stored("xl/vbaProject.bin", "VBA").method = 12;
    zip.writeTo(dir / "raw.xlsm");
    EXPECT_TRUE(SourceWorkbook::open(dir / "raw.xlsm")->hasVBA());
}

TEST_F(SourceWorkbookTest, TheBetaFormatIsRefusedUnderAnyPrefix) {
    for (const std::string decl : {"xmlns='http://schemas.microsoft.com/office/excel/2006/2'",
                                   "xmlns:x='http://schemas.microsoft.com/office/excel/2006/2'"}) {
        WorkbookPackage p = book("", {});
        p.set("xl/workbook.xml", "<workbook " + decl + "/>");
        EXPECT_EQ(openingError(p), CorvalenError::unsupported(
                                       "book.xlsx was saved by a beta version of Excel 2007 and is not a valid .xlsx "
                                       "file.",
                                       "Open it in Excel, save it as .xlsx and add it again.")
                                       .naming("book.xlsx"))
            << decl;
    }
}

TEST_F(SourceWorkbookTest, DamagedWorkbookPartsFailWithTheirLabel) {
    WorkbookPackage p = book("", {});
    p.set("xl/workbook.xml", "<workbook><sheets>");
    EXPECT_EQ(openingError(p), CorvalenError::corrupt("book.xlsx: xl/workbook.xml", "the XML ends early"));

    p = book("", {});
    p.set("xl/workbook.xml", "");
    const auto empty = openingError(p);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), "book.xlsx: xl/workbook.xml");

    // A part in UTF-16 or UTF-32 is named as such, with or without its byte-order mark, in either byte order.
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><workbook/>";
    for (const std::size_t width : {2, 4}) {
        for (const bool bigEndian : {true, false}) {
            for (const bool mark : {true, false}) {
                // ASCII text in wide units: the character's byte beside width - 1 zero bytes.
                const auto unit = [&](unsigned char c) {
                    std::string u(width, '\0');
                    u[bigEndian ? width - 1 : 0] = static_cast<char>(c);
                    return u;
                };
                std::string bytes;
                const std::string zeros(width - 2, '\0');
                if (mark) bytes = bigEndian ? zeros + "\xFE\xFF" : "\xFF\xFE" + zeros;
                for (const char c : text) bytes += unit(static_cast<unsigned char>(c));
                p = book("", {});
                p.set("xl/workbook.xml", bytes);
                const auto wide = openingError(p);
                ASSERT_TRUE(wide);
                EXPECT_EQ(wide->description(), "book.xlsx: xl/workbook.xml uses UTF-" + std::to_string(8 * width) +
                                                   " text, which is not supported here.")
                    << width << bigEndian << mark;
            }
        }
    }

    p = book("", {});
    p.set("xl/_rels/workbook.xml.rels", "<Relationships><Relationship");
    const auto rels = openingError(p);
    ASSERT_TRUE(rels);
    EXPECT_EQ(rels->kind(), CorvalenError::Kind::corrupt);
    EXPECT_EQ(rels->text(), "book.xlsx");
}

TEST_F(SourceWorkbookTest, StylesAreReadOrDefaultedAndAForeignRootIsRefused) {
    const auto plain = open(book("", {}));
    ASSERT_TRUE(plain->styles());
    EXPECT_EQ(plain->styles()->cellXfCount(), 1); // the minimal default book
    EXPECT_EQ(plain->styles()->root().localName(), "styleSheet");

    WorkbookPackage p = book("", {{"rId1", "styles", "styles.xml"}, {"rId2", "theme", "theme/theme1.xml"}});
    p.set("xl/styles.xml", "<a:theme xmlns:a='http://schemas.openxmlformats.org/drawingml/2006/main'/>");
    p.set("xl/theme/theme1.xml", "not XML at all <");
    EXPECT_EQ(openingError(p), CorvalenError::corrupt("book.xlsx: styles", "styles part is not a style sheet"));

    // A damaged theme is no reason to refuse the workbook.
    p.set("xl/styles.xml", std::string("<styleSheet xmlns='") + mainNS + "'><fonts count='1'><font/></fonts></styleSheet>");
    EXPECT_NO_THROW(open(p));

    p.set("xl/styles.xml", "<styleSheet><fonts>");
    EXPECT_EQ(openingError(p), CorvalenError::corrupt("book.xlsx: styles", "the XML ends early"));
}

TEST_F(SourceWorkbookTest, TheThemeIsReadOrTheBuiltInOneIsUsed) {
    const std::string scheme = "<a:theme xmlns:a='http://schemas.openxmlformats.org/drawingml/2006/main'><a:themeElements>"
                               "<a:clrScheme name='x'><a:accent1><a:srgbClr val='a1b2c3'/></a:accent1></a:clrScheme>"
                               "<a:fontScheme name='f'><a:majorFont><a:latin typeface='Georgia'/></a:majorFont>"
                               "</a:fontScheme></a:themeElements></a:theme>";
    struct Case {
        const char* what;
        std::optional<std::string> part;
        bool builtIn;
    } cases[] = {
        {"read", scheme, false},
        {"missing", std::nullopt, true},
        {"not XML", std::string("<a:theme"), true},
        {"no colour scheme", std::string("<a:theme xmlns:a='x'><a:themeElements/></a:theme>"), true},
    };
    for (const auto& c : cases) {
        WorkbookPackage p = book("", {{"rId1", "theme", "theme/theme1.xml"}});
        if (c.part) p.set("xl/theme/theme1.xml", *c.part);
        const auto wb = open(p);
        if (c.builtIn) {
            EXPECT_EQ(wb->theme(), Corvalen::Theme::builtIn()) << c.what;
            EXPECT_EQ(wb->theme().majorFont, "Calibri Light") << c.what;
            EXPECT_EQ(wb->theme().minorFont, "Calibri") << c.what;
        } else {
            EXPECT_EQ(wb->theme().colors.at(4), "A1B2C3") << c.what;
            EXPECT_EQ(wb->theme().majorFont, "Georgia") << c.what;
        }
        EXPECT_EQ(wb->styles()->theme(), wb->theme()) << c.what; // the style book carries the same theme
    }
}

TEST_F(SourceWorkbookTest, SharedStringsAreReadOnceAndOnlyWhenAsked) {
    WorkbookPackage p = book("", {{"rId1", "sharedStrings", "sharedStrings.xml"}});
    p.set("xl/sharedStrings.xml", std::string("<sst xmlns='") + mainNS + "'><si><t>one</t></si>"
                                  "<si><r><t>t</t></r><r><t>wo</t></r></si></sst>");
    const auto wb = open(p);
    ASSERT_EQ(wb->sharedStrings().size(), 2u);
    EXPECT_EQ(wb->sharedStrings()[1].plain, "two");
    // With the file's bytes gone, the kept list still answers.
    std::ofstream(dir / "book.xlsx", std::ios::trunc).close();
    EXPECT_EQ(wb->sharedStrings()[0].plain, "one");

    EXPECT_TRUE(open(book("", {}), "none.xlsx")->sharedStrings().empty());
    EXPECT_TRUE(open(book("", {{"rId1", "sharedStrings", "missing.xml"}}), "gone.xlsx")->sharedStrings().empty());

    p.set("xl/sharedStrings.xml", "<sst><si><t>open</t></si>");
    const auto broken = open(p, "broken.xlsx");
    for (int attempt = 0; attempt < 2; ++attempt) { // a failure is not kept: the part is read again
        try {
            broken->sharedStrings();
            ADD_FAILURE();
        } catch (const CorvalenError& e) {
            EXPECT_EQ(e, CorvalenError::corrupt("broken.xlsx: xl/sharedStrings.xml", "the XML ends early"));
        }
    }
}

TEST_F(SourceWorkbookTest, ASharedStringsPartTheZipReaderSetAsideIsRefusedWithItsReason) {
    // Texts of dashes deflate to about 1/430 of their 2 MB: over the ratio limit of 250.
    std::string dashes = std::string("<sst xmlns='") + mainNS + "'>";
    for (int i = 0; i < 100; ++i) dashes += "<si><t>" + std::string(20'000, '-') + "</t></si>";
    dashes += "</sst>";
    struct Case {
        const char* what;
        std::string entryName; // the relationship's target is xl/sharedStrings.xml
        std::function<void(Corvalen::Testing::RawEntry&)> lie;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"a compression ratio over the limit", "xl/sharedStrings.xml", [](auto&) {}, "implausible compression ratio"},
        {"another compression method", "xl/sharedStrings.xml", [](auto& e) { e.method = 12; }, "unsupported compression"},
        {"an encrypted entry", "xl/sharedStrings.xml", [](auto& e) { e.flags = e.localFlags = 1; }, "encrypted entry"},
        {"a name that differs in case", "XL/SharedStrings.xml", [](auto& e) { e.method = 12; }, "unsupported compression"},
    };
    for (const Case& c : cases) {
        WorkbookPackage p = book("", {{"rId1", "sharedStrings", "sharedStrings.xml"}});
        p.set(c.entryName, dashes);
        RawZipBuilder zip = p.builder();
        for (auto& e : zip.entries)
            if (e.name == c.entryName) c.lie(e);
        zip.writeTo(dir / "book.xlsx");
        const auto wb = SourceWorkbook::open(dir / "book.xlsx");
        ASSERT_FALSE(wb->package().hasPart("xl/sharedStrings.xml")) << c.what;
        for (int attempt = 0; attempt < 2; ++attempt) { // a refusal is not kept as an empty list
            try {
                wb->sharedStrings();
                ADD_FAILURE() << c.what << ": read as " << wb->sharedStrings().size() << " items";
            } catch (const CorvalenError& e) {
                EXPECT_EQ(e, CorvalenError::corrupt("book.xlsx: xl/sharedStrings.xml", c.reason)) << c.what;
            }
        }
    }
}

TEST_F(SourceWorkbookTest, OneSharedStringTableServesEveryHolder) {
    WorkbookPackage p = book("", {{"rId1", "sharedStrings", "sharedStrings.xml"}});
    p.set("xl/sharedStrings.xml", std::string("<sst xmlns='") + mainNS + "'><si><t>one</t></si></sst>");
    const auto wb = open(p);
    const std::shared_ptr<const Corvalen::SharedStringList> first = wb->sharedStringTable();
    EXPECT_EQ(wb->sharedStringTable(), first);
    EXPECT_EQ(&wb->sharedStrings(), first.get());
    // A workbook without the part shares its one empty list too.
    const auto none = open(book("", {}), "none.xlsx");
    EXPECT_EQ(none->sharedStringTable(), none->sharedStringTable());
}

TEST_F(SourceWorkbookTest, AThemeIsReRenderedOnlyWhenItsScriptFontsWereIncomplete) {
    const std::string head = "<a:theme xmlns:a='http://schemas.openxmlformats.org/drawingml/2006/main'>"
                             "<a:themeElements><a:fontScheme name='f'>";
    const std::string full = "<a:latin typeface='A'/><a:ea typeface=''/><a:cs typeface=''/>";
    const std::string complete = head + "<a:majorFont>" + full + "</a:majorFont><a:minorFont>" + full +
                                 "</a:minorFont></a:fontScheme></a:themeElements></a:theme>";
    EXPECT_EQ(SourceWorkbook::themeXML(complete), std::nullopt);
    EXPECT_EQ(SourceWorkbook::themeXML("not XML <"), std::nullopt);
    const std::string lacking = head + "<a:majorFont>" + full +
                                "</a:majorFont><a:minorFont><a:latin typeface='B'/><a:cs typeface=''/></a:minorFont>"
                                "</a:fontScheme></a:themeElements></a:theme>";
    const std::optional<std::string> rendered = SourceWorkbook::themeXML(lacking);
    ASSERT_TRUE(rendered);
    EXPECT_TRUE(rendered->starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a:theme "))
        << *rendered;
    EXPECT_NE(rendered->find("<a:minorFont><a:latin typeface=\"B\"/>"), std::string::npos) << *rendered;
    EXPECT_NE(rendered->find("<a:ea typeface=\"\"/>"), std::string::npos) << *rendered;
    EXPECT_EQ(SourceWorkbook::themeXML(*rendered), std::nullopt); // complete now
}

TEST_F(SourceWorkbookTest, SelfReferringAndEscapingTargetsStayInsideThePackage) {
    // A sheet whose target is the workbook part itself, and targets that climb above the root.
    const auto wb = open(book("<sheets><sheet name='Loop' r:id='rId1'/><sheet name='Up' r:id='rId2'/></sheets>",
                              {{"rId1", "worksheet", "workbook.xml"},
                               {"rId2", "worksheet", "../../../xl/worksheets/sheet1.xml"}}));
    ASSERT_EQ(wb->sheets().size(), 2u);
    EXPECT_EQ(wb->sheets()[0].part, "xl/workbook.xml");
    EXPECT_EQ(wb->sheets()[1].part, "xl/worksheets/sheet1.xml");
}

TEST_F(SourceWorkbookTest, AMissingWorkbookRelationshipsPartLeavesEverySheetUnresolved) {
    WorkbookPackage p = WorkbookPackage::minimal({"One", "Two"});
    p.remove("xl/_rels/workbook.xml.rels");
    const auto wb = open(p);
    EXPECT_TRUE(wb->sheets().empty());
    EXPECT_EQ(wb->skippedSheets(), (std::vector<SkippedSheet>{{"One", "its part is missing"}, {"Two", "its part is missing"}}));
}

TEST_F(SourceWorkbookTest, HugePartsAreRefusedBeforeTheyAreRead) {
    // Each part claims more than it may hold; only its directory record lies.
    const auto withHugePart = [&](const std::string& part, std::uint64_t claimed) {
        WorkbookPackage p = book("<sheets><sheet name='S' r:id='rId1'/></sheets>",
                                 {{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                  {"rId2", "styles", "styles.xml"},
                                  {"rId3", "theme", "theme/theme1.xml"}});
        p.set("xl/styles.xml", std::string("<styleSheet xmlns='") + mainNS + "'/>");
        p.set("xl/theme/theme1.xml", "<theme/>");
        p.deflate = false;
        RawZipBuilder zip = p.builder();
        for (auto& e : zip.entries)
            if (e.name == part) {
                e.size = claimed;
                e.compressedSize = 2'000'000;
                e.data.resize(2'000'000, ' ');
            }
        zip.writeTo(dir / "book.xlsx");
        return SourceWorkbook::open(dir / "book.xlsx");
    };
    constexpr std::uint64_t overWholeCap = (std::uint64_t{256} << 20) + 1;
    try {
        withHugePart("xl/styles.xml", overWholeCap);
        ADD_FAILURE();
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e, CorvalenError::tooLarge("book.xlsx: part xl/styles.xml is too large.").naming("book.xlsx"));
    }
    try {
        withHugePart("xl/workbook.xml", overWholeCap);
        ADD_FAILURE();
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e, CorvalenError::tooLarge("book.xlsx: part xl/workbook.xml is too large.").naming("book.xlsx"));
    }
    EXPECT_NO_THROW(withHugePart("xl/theme/theme1.xml", overWholeCap)); // the built-in theme instead
    // A sheet part over the streamed-part limit is kept only for copying: the sheet is unresolved.
    const auto wb = withHugePart("xl/worksheets/sheet1.xml", (std::uint64_t{2} << 30) + 1);
    EXPECT_TRUE(wb->sheets().empty());
    EXPECT_EQ(wb->skippedSheets(), (std::vector<SkippedSheet>{{"S", "its part is missing"}}));
    EXPECT_EQ(wb->skippedParts().at(0).rawCopyPossible, true);
}

} // namespace
