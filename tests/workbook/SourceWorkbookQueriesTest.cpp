#include "workbook/SourceWorkbook.h"

#include "support/WorkbookPackage.h"

#include <gtest/gtest.h>

using Corvalen::LostPart;
using Corvalen::SkippedPart;
using Corvalen::SourceWorkbook;
using namespace Corvalen::Testing;

namespace {

const std::string drawingRels = relsXML({{"rId1", "image", "../media/image1.png"}});

class SourceWorkbookQueriesTest : public ::testing::Test {
protected:
    TempDir dir;

    std::shared_ptr<SourceWorkbook> open(const RawZipBuilder& zip) {
        zip.writeTo(dir / "book.xlsx");
        return SourceWorkbook::open(dir / "book.xlsx");
    }
    // The minimal workbook plus parts; `encrypted` names entries whose records claim encryption (set
    // aside, not copyable), `oddMethod` entries with an unknown compression method (copyable as stored).
    RawZipBuilder zipWith(const std::vector<std::pair<std::string, std::string>>& parts,
                          const std::vector<std::string>& encrypted = {},
                          const std::vector<std::string>& oddMethod = {}) {
        WorkbookPackage p = WorkbookPackage::minimal();
        for (const auto& [name, content] : parts) p.set(name, content);
        RawZipBuilder zip = p.builder();
        for (auto& e : zip.entries) {
            if (std::find(encrypted.begin(), encrypted.end(), e.name) != encrypted.end()) e.flags = e.localFlags = 1;
            if (std::find(oddMethod.begin(), oddMethod.end(), e.name) != oddMethod.end()) e.method = 12;
        }
        return zip;
    }
};

TEST_F(SourceWorkbookQueriesTest, NothingSkippedMeansNothingLost) {
    const auto wb = open(zipWith({}));
    EXPECT_TRUE(wb->skippedParts().empty());
    EXPECT_EQ(wb->lostReferencedPart(), std::nullopt);
}

TEST_F(SourceWorkbookQueriesTest, EntriesWithAnyCompressionMethodAreCopyableAndNeverLost) {
    const auto wb = open(zipWith({{"xl/drawings/_rels/drawing1.xml.rels", drawingRels}, {"xl/media/image1.png", "PNG"}},
                                 {}, {"xl/media/image1.png"}));
    EXPECT_EQ(wb->skippedParts(), (std::vector<SkippedPart>{{"xl/media/image1.png", "unsupported compression", true}}));
    EXPECT_EQ(wb->lostReferencedPart(), std::nullopt);
}

TEST_F(SourceWorkbookQueriesTest, ASkippedEntryThatIsStillReferencedIsLost) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> parts;
        std::string skippedName;
        std::optional<LostPart> lost;
    } cases[] = {
        {"referenced by a drawing",
         {{"xl/drawings/_rels/drawing1.xml.rels", drawingRels}, {"xl/media/image1.png", "PNG"}},
         "xl/media/image1.png",
         LostPart{"xl/media/image1.png", "encrypted entry"}},
        {"named in another case",
         {{"xl/drawings/_rels/drawing1.xml.rels", drawingRels}, {"XL/Media/Image1.PNG", "PNG"}},
         "XL/Media/Image1.PNG",
         LostPart{"xl/media/image1.png", "encrypted entry"}},
        {"referenced by nothing", {{"xl/media/image1.png", "PNG"}}, "xl/media/image1.png", std::nullopt},
        {"named by a content-type override only",
         {{"[Content_Types].xml",
           "<Types><Default Extension='rels' ContentType='r'/>"
           "<Override PartName='/xl/workbook.xml' "
           "ContentType='application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml'/>"
           "<Override PartName='/xl/media/image1.png' ContentType='image/png'/></Types>"},
          {"xl/media/image1.png", "PNG"}},
         "xl/media/image1.png",
         LostPart{"xl/media/image1.png", "encrypted entry"}},
        {"past an unreadable relationships part",
         {{"xl/a/_rels/broken.xml.rels", "<Relationships><Relationship"},
          {"xl/drawings/_rels/drawing1.xml.rels", drawingRels},
          {"xl/media/image1.png", "PNG"}},
         "xl/media/image1.png",
         LostPart{"xl/media/image1.png", "encrypted entry"}},
    };
    for (const auto& c : cases) {
        const auto wb = open(zipWith(c.parts, {c.skippedName}));
        EXPECT_EQ(wb->skippedParts(), (std::vector<SkippedPart>{{c.skippedName, "encrypted entry", false}})) << c.what;
        EXPECT_EQ(wb->lostReferencedPart(), c.lost) << c.what;
    }
}

TEST_F(SourceWorkbookQueriesTest, TableNamesAreLowerCasedAndComeFromWorksheetsOnly) {
    WorkbookPackage p = WorkbookPackage::minimal({"One", "Two"});
    p.set("xl/workbook.xml", workbookXML("<sheets><sheet name='One' sheetId='1' r:id='rId1'/>"
                                         "<sheet name='Two' sheetId='2' r:id='rId2'/>"
                                         "<sheet name='Chart' sheetId='3' r:id='rId3'/></sheets>"));
    p.set("xl/_rels/workbook.xml.rels", relsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                                 {"rId2", "worksheet", "worksheets/sheet2.xml"},
                                                 {"rId3", "chartsheet", "chartsheets/sheet1.xml"}}));
    p.set("xl/chartsheets/sheet1.xml", "<chartsheet/>");
    p.set("xl/chartsheets/_rels/sheet1.xml.rels", relsXML({{"rId1", "table", "../tables/table9.xml"}}));
    p.set("xl/tables/table9.xml", "<table name='OnChart'/>");
    p.set("xl/worksheets/_rels/sheet1.xml.rels",
          relsXML({{"rId1", "table", "../tables/table1.xml"},
                   {"rId2", "table", "../tables/missing.xml"},
                   {"rId3", "table", "../tables/broken.xml"},
                   {"rId4", "table", "../tables/nameless.xml"},
                   {"rId5", "table", "https://x/t.xml", "External"},
                   {"rId6", "comments", "../tables/table2.xml"}}));
    p.set("xl/tables/table1.xml", "<table xmlns='x' name='Sales2024'/>");
    p.set("xl/tables/broken.xml", "<table name='Broken'>");
    p.set("xl/tables/nameless.xml", "<table displayName='X'/>");
    p.set("xl/worksheets/_rels/sheet2.xml.rels", relsXML({{"rId1", "table", "../tables/table2.xml"}}));
    p.set("xl/tables/table2.xml", "<table name='SALES2024'/>");
    p.writeTo(dir / "book.xlsx");
    const auto wb = SourceWorkbook::open(dir / "book.xlsx");
    EXPECT_EQ(wb->allTableNames(), (std::set<std::string>{"sales2024"}));
    EXPECT_EQ(wb->tableNames(wb->sheets()), (std::set<std::string>{"sales2024", "onchart"}));

    // A sheet whose relationships part is damaged contributes nothing.
    p.set("xl/worksheets/_rels/sheet2.xml.rels", "<Relationships");
    p.set("xl/worksheets/_rels/sheet1.xml.rels", relsXML({}));
    p.writeTo(dir / "book2.xlsx");
    EXPECT_TRUE(SourceWorkbook::open(dir / "book2.xlsx")->allTableNames().empty());
}

TEST_F(SourceWorkbookQueriesTest, DDEAndOLELinksAreFoundInTheSearchedPrefixOnly) {
    const std::string padding(2'000'000, ' ');
    struct Case {
        const char* what;
        std::string link;
        bool dde;
    } cases[] = {
        {"ole link", "<externalLink><oleLink progId='Excel.Sheet'/></externalLink>", true},
        {"dde link", "<externalLink><ddeLink ddeService='x'/></externalLink>", true},
        {"workbook link", "<externalLink><externalBook/></externalLink>", false},
        {"dde link beyond the searched bytes", "<externalLink>" + padding + "<ddeLink/></externalLink>", false},
        {"link part over 8 MiB", "<ddeLink/>" + std::string(8u << 20, ' '), false},
        {"invalid UTF-8 before the marker", "\xff\xfe<oleLink/>", true},
    };
    for (const auto& c : cases) {
        WorkbookPackage p = WorkbookPackage::minimal();
        p.at("xl/_rels/workbook.xml.rels") =
            relsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"}, {"rId8", "externalLink", "externalLinks/missing.xml"},
                     {"rId9", "externalLink", "externalLinks/externalLink1.xml"}});
        p.set("xl/externalLinks/externalLink1.xml", c.link);
        p.writeTo(dir / "book.xlsx");
        const auto wb = SourceWorkbook::open(dir / "book.xlsx");
        EXPECT_EQ(wb->hasDDELinks(), c.dde) << c.what;
        EXPECT_EQ(wb->hasDDELinks(), c.dde) << c.what;
    }
}

} // namespace
