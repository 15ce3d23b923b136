// What the sources of a merged output bring into it as a whole: their date system, links to other
// programs, more cell formats than the output can hold, their colour palettes.

#include "output/SheetCopyFixture.h"

#include "package/XElement.h"

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

class OutputWorkbookSourcesTest : public SheetCopyFixture {
protected:
    // A source with one sheet S whose cell A1 holds `cell` (inner XML of <c>, style 1), the given
    // styles part, workbook properties and extra parts.
    static WorkbookPackage source(const std::string& cell, const std::string& styles, const std::string& workbookPr = "",
                                  const std::vector<std::pair<std::string, std::string>>& parts = {},
                                  const std::vector<std::vector<std::string>>& moreRels = {}) {
        WorkbookPackage p = package({"S"}, "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\">" + cell + "</c></row></sheetData>",
                                    {}, parts);
        std::string& book = p.at("xl/workbook.xml");
        book.insert(book.find("<sheets>"), workbookPr);
        p.set("xl/styles.xml", std::string("<styleSheet xmlns=\"") + mainNS + "\">" + styles + "</styleSheet>");
        std::vector<std::vector<std::string>> rels = {{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                                      {"rId9", "styles", "styles.xml"}};
        rels.insert(rels.end(), moreRels.begin(), moreRels.end());
        p.at("xl/_rels/workbook.xml.rels") = relsXML(rels);
        return p;
    }

    // A new output over the first source's styles and date system, as a merge makes it; the
    // first one at out.xlsx, where finished() looks.
    std::filesystem::path startOutput(const SourceWorkbook& first) {
        if (wb) wb->zip().discard();
        bindings.clear();
        const auto path = dir / (outputs++ == 0 ? std::string("out.xlsx") : "out" + std::to_string(outputs) + ".xlsx");
        wb = OutputWorkbook::init(path, *first.styles(), first.date1904(), std::nullopt);
        return path;
    }
    int outputs = 0;

    std::vector<std::string> notesOfSeverity(ReportNote::Severity severity) const {
        std::vector<std::string> out;
        for (const ReportNote& n : wb->notes())
            if (n.severity == severity) out.push_back(n.file + ": " + n.message);
        return out;
    }
};

const std::string dateStyles = "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
                               "</cellXfs>";

// A merge whose first file counts dates from 1904 is a 1904 workbook: the first file's dates stay
// as they are, and a 1900 file's dates move back by 1462 days to mean the same days.
TEST_F(OutputWorkbookSourcesTest, AMergeKeepsTheFirstFilesDateSystem) {
    const auto first = open(source("<v>40000</v>", dateStyles, "<workbookPr date1904=\"1\"/>"));
    const auto second = open(source("<v>40000</v>", dateStyles));
    startOutput(*first);
    for (const auto& src : {first, second}) {
        SourceBinding& b = bind(src);
        copy(b, b.src->sheets()[0]);
    }
    EXPECT_EQ(notesOfSeverity(ReportNote::Severity::converted),
              (std::vector<std::string>{"source2.xlsx: This file uses the 1900 date system; its dates were shifted to "
                                        "match the first file's system."}));
    auto out = finished();
    const std::string book = out->data("xl/workbook.xml", 1 << 20);
    EXPECT_TRUE(contains(book, "<workbookPr date1904=\"1\"/>")) << book;
    EXPECT_TRUE(contains(out->data("xl/worksheets/sheet1.xml", 1 << 20), "<v>40000</v>"));
    EXPECT_TRUE(contains(out->data("xl/worksheets/sheet2.xml", 1 << 20), "<v>38538</v>"));
}

// A link to another program is not copied; the file it came from is named in a warning.
TEST_F(OutputWorkbookSourcesTest, LinksToOtherProgramsAreWarnedAbout) {
    const std::string warning = "This file contains a DDE or OLE link (a link to another program). It was not "
                                "copied. Excel asks before running such links, so check where the file came from.";
    struct Case {
        std::string what, link;
        bool warned;
    } cases[] = {
        {"dde link", "<externalLink><ddeLink ddeService=\"Excel\" ddeTopic=\"x\"/></externalLink>", true},
        {"ole link", "<externalLink><oleLink progId=\"Word.Document\"/></externalLink>", true},
        {"link to a workbook", "<externalLink><externalBook r:id=\"rId1\"/></externalLink>", false},
    };
    for (const Case& c : cases) {
        const auto src = open(source("<v>1</v>", "", "", {{"xl/externalLinks/externalLink1.xml", c.link}},
                                     {{"rId5", "externalLink", "externalLinks/externalLink1.xml"}}));
        wb->takeNotes();
        bind(src);
        bind(src); // the same file again: still one warning
        const std::vector<std::string> expected =
            c.warned ? std::vector<std::string>{src->fileName() + ": " + warning} : std::vector<std::string>{};
        EXPECT_EQ(notesOfSeverity(ReportNote::Severity::warning), expected) << c.what;
        EXPECT_EQ(wb->notes().size(), expected.size()) << c.what;
    }
}

// An output holds at most 64,000 cell formats; formats past that take the nearest one already
// there, and the output says how many did, once.
TEST_F(OutputWorkbookSourcesTest, FormatsPastTheLimitAreCountedInOneWarning) {
    std::string full = "<cellXfs count=\"64000\">";
    for (int i = 0; i < 64'000; ++i) full += "<xf numFmtId=\"0\" fontId=\"0\"/>";
    full += "</cellXfs>";
    const auto first = open(source("<v>1</v>", full));
    struct Case {
        int formats; // new to the output, in the second source
        std::string message;
    } cases[] = {
        {1, "Excel holds at most 64,000 cell formats and these files have more. 1 format was replaced by the "
            "nearest existing format (same number format or font), so some cells may look slightly different."},
        {3, "Excel holds at most 64,000 cell formats and these files have more. 3 formats were replaced by the "
            "nearest existing format (same number format or font), so some cells may look slightly different."},
    };
    for (const Case& c : cases) {
        std::string xfs = "<cellXfs><xf/>";
        for (int id = 1; id <= c.formats; ++id) xfs += "<xf numFmtId=\"" + std::to_string(id) + "\"/>";
        const auto second = open(source("<v>1</v>", xfs + "</cellXfs>"));
        const auto path = startOutput(*first);
        bind(first);
        SourceBinding& b = bind(second);
        for (int i = 1; i <= c.formats; ++i) EXPECT_LT(b.styleMap->xf(i), 64'000);
        wb->finish();
        ASSERT_EQ(notesOfSeverity(ReportNote::Severity::warning),
                  std::vector<std::string>{"source" + std::to_string(sources) + ".xlsx: " + c.message});
        EXPECT_EQ(wb->notes().back().sheet, std::nullopt);
        wb.reset();
        EXPECT_TRUE(contains(ZipArchive(path).data("xl/styles.xml", 1 << 26), "<cellXfs count=\"64000\">"));
    }
}

// Indexed colours mean what the palette of their own file says: the first file's palette is the
// output's, so its colours stay indexed, as do those of a file with the same palette; a file with
// another palette (the default one included) brings fixed colours.
TEST_F(OutputWorkbookSourcesTest, IndexedColoursKeepTheColourOfTheirOwnPalette) {
    auto palette = [](const std::string& third) {
        return "<colors><indexedColors><rgbColor rgb=\"FF000000\"/><rgbColor rgb=\"FFFFFFFF\"/><rgbColor rgb=\"" + third +
               "\"/></indexedColors></colors>";
    };
    const std::string styles = "<fonts count=\"2\"><font><sz val=\"11\"/></font><font><color indexed=\"2\"/>"
                               "<sz val=\"11\"/></font></fonts><cellXfs count=\"2\"><xf/><xf fontId=\"1\" "
                               "applyFont=\"1\"/></cellXfs>";
    const auto first = open(source("<v>1</v>", styles + palette("FF123456")));
    const auto samePalette = open(source("<v>2</v>", styles + palette("FF123456")));
    const auto defaultPalette = open(source("<v>3</v>", styles));
    const auto otherPalette = open(source("<v>4</v>", styles + palette("ffabcdef")));
    startOutput(*first);
    for (const auto& src : {first, samePalette, defaultPalette, otherPalette}) {
        SourceBinding& b = bind(src);
        copy(b, b.src->sheets()[0]);
    }
    auto out = finished();
    const XElement styleSheet = XElement::parse(out->data("xl/styles.xml", 1 << 20), "styles");
    const std::vector<XElement> fonts = styleSheet.child("fonts")->children("font");
    const std::vector<XElement> xfs = styleSheet.child("cellXfs")->children("xf");
    std::vector<std::string> colours;
    for (int sheet = 1; sheet <= 4; ++sheet) {
        const XElement root = XElement::parse(out->data("xl/worksheets/sheet" + std::to_string(sheet) + ".xml", 1 << 20),
                                              "sheet");
        const XElement cell = root.child("sheetData")->child("row")->child("c").value();
        const XElement& xf = xfs.at(std::stoul(cell.attr("s").value_or("0")));
        const XElement color = fonts.at(std::stoul(xf.attr("fontId").value_or("0"))).child("color").value();
        colours.push_back(color.attr("indexed") ? "indexed " + *color.attr("indexed") : color.attr("rgb").value_or("?"));
    }
    EXPECT_EQ(colours, (std::vector<std::string>{"indexed 2", "indexed 2", "FFFF0000", "FFABCDEF"}));
    const std::optional<XElement> indexed = styleSheet.child("colors")->child("indexedColors");
    ASSERT_TRUE(indexed);
    EXPECT_EQ(indexed->children("rgbColor").at(2).attr("rgb"), "FF123456");
}

} // namespace
