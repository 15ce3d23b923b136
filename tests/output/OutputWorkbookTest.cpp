/*
 * Tests OutputWorkbook's part bookkeeping and its final write. This covers naming copied parts,
 * merging content types between sources, copying chains of related parts, keeping notes single and
 * printable, and reconciling workbook settings as sources are bound. A test initialises an output,
 * binds sources, and copies sheets or parts through it. It then calls finish, resets the workbook
 * and reads the written zip back with ZipArchive. The fixture's source() writes a synthetic
 * package for each source into a temp dir. finishedPart() ends the output, so a test can read only
 * one part through it.
 */
#include "output/OutputWorkbook.h"
#include "output/SheetCopy.h"
#include "package/ZipArchive.h"
#include "support/WorkbookPackage.h"
#include "workbook/RelType.h"
#include "workbook/Relationships.h"
#include "workbook/SourceWorkbook.h"
#include "workbook/StyleBook.h"
#include "workbook/Theme.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

// Common prefix of the relationship type URIs; tests append the kind, such as image, hyperlink,
// styles or sharedStrings.
const std::string ecmaRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

class OutputWorkbookTest : public ::testing::Test {
protected:
    TempDir dir;
    std::shared_ptr<StyleBook> base = StyleBook::load(std::nullopt, Theme::builtIn(), "styles");
    // Recreated with another path or date system by the tests that need one; the old one's zip is
    // discarded first.
    std::unique_ptr<OutputWorkbook> wb = OutputWorkbook::init(dir / "out.xlsx", *base, false, std::nullopt);
    int sources = 0;

    // Tests that call finishedPart or reset wb leave it null, and their output is already
    // finished.
    ~OutputWorkbookTest() override {
        if (wb) wb->zip().discard();
    }

    // A source with the given sheets (in the given states, from the first), extra workbook XML
    // before and after <sheets> and extra parts.
    std::shared_ptr<SourceWorkbook> source(const std::vector<std::string>& sheetNames, const std::string& before,
                                           const std::string& after,
                                           const std::vector<std::pair<std::string, std::string>>& parts = {},
                                           const std::string& typesExtra = "",
                                           const std::vector<std::string>& states = {}) {
        WorkbookPackage p = WorkbookPackage::minimal(sheetNames);
        std::string& wbXML = p.at("xl/workbook.xml");
        // Only the first states.size() sheets get a state. The attribute goes right after
        // name="…", which relies on the minimal package writing a space after each sheet's name
        // attribute.
        for (std::size_t i = 0; i < states.size(); ++i) {
            const std::string named = "name=\"" + sheetNames[i] + "\" ";
            wbXML.insert(wbXML.find(named) + named.size(), "state=\"" + states[i] + "\" ");
        }
        // before lands ahead of <sheets> (workbookPr, workbookProtection). after lands after
        // "</sheets>" (9 characters), for definedNames or calcPr.
        wbXML.insert(wbXML.find("<sheets>"), before);
        wbXML.insert(wbXML.find("</sheets>") + 9, after);
        std::string& types = p.at("[Content_Types].xml");
        // Extra Default or Override entries go just before the closing Types tag.
        types.insert(types.find("</Types>"), typesExtra);
        for (const auto& [name, content] : parts) p.set(name, content);
        const auto path = dir / ("source" + std::to_string(++sources) + ".xlsx");
        p.writeTo(path);
        return SourceWorkbook::open(path);
    }

    // Copies every sheet of a bound source as a tool does, then adds its defined names.
    void copyAll(SourceBinding& binding) {
        // Maps each source sheet index to the output position it was given. renameConflictingNames
        // needs this map to place sheet-local names.
        std::map<std::int64_t, std::int64_t> positions;
        for (const SheetRef& sheet : binding.src->sheets()) {
            // uniqueSheetName keeps names apart if an earlier sheet already took one.
            const SheetCopyJob job = wb->copySheet(binding, sheet, wb->uniqueSheetName(sheet.name), {});
            SheetTransformStats stats;
            // The sheet body is streamed straight into its zip entry. The stats gathered while
            // streaming go to finishSheet, which must come after the entry is written.
            wb->zip().addEntry(job.part, [&](ZipSink& sink) {
                streamTransformedSheet(sink, job.cfg, binding.src->package(), job.sheet, *wb, stats);
            });
            wb->finishSheet(job, stats);
            // finishSheet has just added the sheet, so its position is the last index of sheets().
            positions[sheet.index] = static_cast<std::int64_t>(wb->sheets().size()) - 1;
        }
        // Called once after every sheet is copied, so that every position is known.
        wb->renameConflictingNames(binding, positions);
    }

    // Resetting wb closes the output file before it is reopened for reading. 1 << 26 caps the read
    // at 67,108,864 bytes.
    std::string finishedPart(const std::string& part) {
        wb->finish();
        wb.reset();
        ZipArchive zip(dir / "out.xlsx");
        return zip.data(part, 1 << 26);
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const ReportNote& n : wb->notes()) out.push_back(n.message);
        return out;
    }
};

TEST_F(OutputWorkbookTest, NewPartNamesCountPerKindAndNeverTakeAReservedOrWrittenName) {
    // The number in the source name is ignored: each stem and extension has its own counter from
    // 1, so image…png gives 1 then 2 and image…jpeg starts again at 1.
    EXPECT_EQ(wb->newPartName("xl/media/image12.png"), "xl/media/image1.png");
    EXPECT_EQ(wb->newPartName("xl/media/image3.png"), "xl/media/image2.png");
    EXPECT_EQ(wb->newPartName("xl/media/image3.jpeg"), "xl/media/image1.jpeg");
    EXPECT_EQ(wb->newPartName("noext7"), "noext1");
    // The workbook's own parts are never handed out.
    EXPECT_EQ(wb->newPartName("xl/theme/theme3.xml"), "xl/theme/theme2.xml");
    EXPECT_EQ(wb->newPartName("xl/styles.xml"), "xl/styles1.xml");
    // A worksheet-like name comes back as sheet_1, outside the sheet1, sheet2, … series the output
    // writes for its own sheets.
    EXPECT_EQ(wb->newPartName("xl/worksheets/sheet7.xml"), "xl/worksheets/sheet_1.xml");
}

const std::string pngTypes = "<Default Extension=\"png\" ContentType=\"image/png\"/>";

TEST_F(OutputWorkbookTest, AWrittenNameIsSkippedEvenWhenTheCounterWouldGiveItAgain) {
    auto src = source({"A"}, "", "", {{"xl/media/Image4.png", "PNG1"}}, pngTypes);
    auto binding = wb->bind(src);
    EXPECT_EQ(wb->copyRawPart(*binding, "xl/media/Image4.png"), "xl/media/Image1.png");
    // The stem in other letters counts on its own and would give a name already written.
    EXPECT_EQ(wb->newPartName("xl/media/image9.png"), "xl/media/image2.png");
}

TEST_F(OutputWorkbookTest, ContentTypesThatDisagreeBetweenSourcesBecomeOverrides) {
    auto first = source({"A"}, "", "", {{"xl/media/a.png", "1"}}, pngTypes);
    auto second = source({"A"}, "", "",
                         {{"xl/media/b.png", "2"}, {"xl/custom/c.xml", "<c/>"}, {"xl/media/d.png", "4"}},
                         "<Default Extension=\"png\" ContentType=\"image/x-png\"/>"
                         "<Override PartName=\"/xl/media/d.png\" ContentType=\"image/special\"/>");
    auto b1 = wb->bind(first);
    // The first source's png type becomes the output's Default.
    EXPECT_EQ(wb->copyRawPart(*b1, "xl/media/a.png"), "xl/media/a1.png");
    auto b2 = wb->bind(second);
    // The second source's png type differs from the output Default, so this copy gets an Override.
    EXPECT_EQ(wb->copyRawPart(*b2, "xl/media/b.png"), "xl/media/b1.png");
    // An explicit Override in the source is carried to the copy under its new name.
    EXPECT_EQ(wb->copyRawPart(*b2, "xl/media/d.png"), "xl/media/d1.png");
    // With no explicit type, the type is looked up for c.xml in the given source package.
    wb->registerContentType("xl/custom/c1.xml", std::nullopt, &b2->src->package(), "xl/custom/c.xml");
    EXPECT_EQ(wb->defaults(), (std::map<std::string, std::string>{{"png", "image/png"}, {"xml", "application/xml"}}));
    EXPECT_EQ(wb->overrides().at("xl/media/b1.png"), "image/x-png");
    EXPECT_EQ(wb->overrides().at("xl/media/d1.png"), "image/special");
    EXPECT_FALSE(wb->overrides().contains("xl/custom/c1.xml")); // application/xml: the default written anyway
    // An explicit type the defaults don't give becomes an Override.
    wb->registerContentType("xl/custom/e1.xml", "application/vnd.custom+xml");
    EXPECT_EQ(wb->overrides().at("xl/custom/e1.xml"), "application/vnd.custom+xml");
    const std::string types = finishedPart("[Content_Types].xml");
    // The Default written is still the first source's, and only the second source's copy carries
    // its own type.
    EXPECT_NE(types.find("<Default Extension=\"png\" ContentType=\"image/png\"/>"), std::string::npos) << types;
    EXPECT_NE(types.find("<Override PartName=\"/xl/media/b1.png\" ContentType=\"image/x-png\"/>"), std::string::npos);
}

// A chain of parts each pointing at the next, and the last back at the first: every part is copied
// once, each copy points at the copy of its target, and no depth of chain is a problem.
TEST_F(OutputWorkbookTest, RelatedPartsAreCopiedFromAWorkListOnceEach) {
    // 3000 images, each with a relationship to the next and the last back to the first, so a copy
    // must follow every link and stop at parts already copied.
    constexpr int length = 3000;
    std::vector<std::pair<std::string, std::string>> parts;
    for (int i = 1; i <= length; ++i) {
        const std::string n = std::to_string(i);
        parts.emplace_back("xl/media/image" + n + ".png", "PNG" + n);
        parts.emplace_back("xl/media/_rels/image" + n + ".png.rels",
                           relsXML({{"rId1", "image", "image" + std::to_string(i % length + 1) + ".png"}}));
    }
    auto src = source({"A"}, "", "", parts, pngTypes);
    auto binding = wb->bind(src);
    // Copying starts at source image5, which gets output number 1. The following sources are
    // numbered in the order the chain reaches them.
    EXPECT_EQ(wb->copyRawPart(*binding, "xl/media/image5.png"), "xl/media/image1.png");
    // Each source image is copied once, even though the cycle leads back to the start.
    EXPECT_EQ(wb->copied().size(), static_cast<std::size_t>(length));
    wb->finish();
    wb.reset();
    ZipArchive zip(dir / "out.xlsx");
    for (int i = 1; i <= length; ++i) {
        // Source image k (from 5 on, wrapping) is output image i.
        const int k = (i + 3) % length + 1;
        ASSERT_EQ(zip.data("xl/media/image" + std::to_string(i) + ".png", 100), "PNG" + std::to_string(k));
        const Relationships rels = Relationships::parse(
            zip.data("xl/media/_rels/image" + std::to_string(i) + ".png.rels", 1000), "rels", "xl/media/x");
        ASSERT_EQ(rels.items.size(), 1u);
        // Every copy points at the next output image, and output 3000 points back at image1, so
        // the cycle holds among the copies.
        EXPECT_EQ(rels.items[0].target, "image" + std::to_string(i % length + 1) + ".png") << i;
    }
}

TEST_F(OutputWorkbookTest, RelatedPartsKeepExternalLinksDropWhatCannotComeAndShareOneCopy) {
    auto src = source({"A"}, "", "",
                      {{"xl/drawings/drawing1.xml", "<d/>"},
                       {"xl/drawings/_rels/drawing1.xml.rels",
                        std::string("<Relationships xmlns=\"") + packageRelNS + "\">"
                            "<Relationship Id=\"rId1\" Type=\"" + ecmaRel + "hyperlink\" Target=\"https://example.com\" "
                            "TargetMode=\"External\"/>"
                            "<Relationship Id=\"rId2\" Type=\"" + ecmaRel + "image\" Target=\"../media/missing.png\"/>"
                            "<Relationship Id=\"rId3\" Type=\"" + ecmaRel + "customXml\" Target=\"../custom/item1.xml\"/>"
                            "<Relationship Id=\"rId4\" Type=\"" + ecmaRel + "image\" Target=\"../media/shared.png\"/>"
                            "<Relationship Id=\"rId5\" Type=\"" + ecmaRel + "image\" Target=\"../media/shared.png\"/>"
                            "</Relationships>"},
                       {"xl/custom/item1.xml", "<x/>"},
                       {"xl/media/shared.png", "PNG"},
                       {"xl/media/lonely.png", "PNG"}},
                      pngTypes);
    auto binding = wb->bind(src);
    std::set<std::string> notCopied;
    // The drawing keeps its own part name. The ids left out of its rels are collected in
    // notCopied.
    wb->copyRelatedParts("xl/drawings/drawing1.xml", "xl/drawings/drawing1.xml", *binding, &notCopied);
    // rId2 points at a part missing from the source and rId3 at customXml; both are left out. Only
    // the customXml one gets a note.
    EXPECT_EQ(notCopied, (std::set<std::string>{"rId2", "rId3"}));
    EXPECT_EQ(messages(), (std::vector<std::string>{"Not copied: a part of type customXml."}));
    // lonely.png is not reached from the drawing, so it is first copied here. It has no rels part,
    // and none is written for it.
    EXPECT_EQ(wb->copyRawPart(*binding, "xl/media/lonely.png"), "xl/media/lonely1.png");
    const std::string rels = finishedPart("xl/drawings/_rels/drawing1.xml.rels");
    EXPECT_NE(rels.find("Id=\"rId4\""), std::string::npos);
    EXPECT_NE(rels.find("Id=\"rId5\""), std::string::npos);
    EXPECT_EQ(rels.find("rId2"), std::string::npos);
    // An external hyperlink is kept in the rels without any part being copied.
    EXPECT_NE(rels.find("Id=\"rId1\""), std::string::npos);
    ZipArchive zip(dir / "out.xlsx");
    // rId4 and rId5 target the same source image, and both point at its single copy.
    EXPECT_TRUE(zip.contains("xl/media/shared1.png"));
    EXPECT_FALSE(zip.contains("xl/media/shared2.png"));
    EXPECT_FALSE(zip.contains("xl/media/_rels/lonely1.png.rels"));
}

TEST_F(OutputWorkbookTest, NotesShowOutsideTextWithoutControlCharacters) {
    // A relationship type names the kind of part left behind; its raw control bytes stay out of the note.
    auto src = source({"A"}, "", "",
                      {{"xl/drawings/drawing1.xml", "<d/>"},
                       {"xl/drawings/_rels/drawing1.xml.rels",
                        std::string("<Relationships xmlns=\"") + packageRelNS + "\"><Relationship Id=\"rId1\" Type=\"" +
                            ecmaRel + "custom\x01\x1B[8mXml\" Target=\"../custom/item1.xml\"/></Relationships>"},
                       {"xl/custom/item1.xml", "<x/>"}});
    auto binding = wb->bind(src);
    // nullptr: the caller does not want the ids that were not copied.
    wb->copyRelatedParts("xl/drawings/drawing1.xml", "xl/drawings/drawing1.xml", *binding, nullptr);
    // Each of the two control bytes in the type becomes one replacement sequence, and the
    // printable characters after them, "[8mXml", stay.
    EXPECT_EQ(messages(), (std::vector<std::string>{"Not copied: a part of type custom\xEF\xBF\xBD\xEF\xBF\xBD[8mXml."}));
    // Messages passed to note directly are cleaned in the same way.
    wb->note(ReportNote::Severity::warning, "S\n1", "Table \x7F" "T was renamed.");
    EXPECT_EQ(wb->notes().back().message, "Table \xEF\xBF\xBDT was renamed.");
}

// A note equal to a listed one (severity, file, sheet and message) is not added again; one that
// differs in any of them is. Notes taken away by the caller can come again.
TEST_F(OutputWorkbookTest, NotesAreListedOnce) {
    using S = ReportNote::Severity;
    const std::optional<std::string> none;
    wb->note(S::dropped, "S", "m");
    wb->note(S::dropped, "S", "m");
    wb->note(S::warning, "S", "m");
    wb->note(S::dropped, "T", "m");
    // An empty sheet name and no sheet differ, so both notes are kept.
    wb->note(S::dropped, "", "m");
    wb->note(S::dropped, none, "m");
    wb->note(S::dropped, none, "m");
    wb->note(S::dropped, "S", "n");
    // Notes after this carry the new file, so an otherwise equal note is new.
    wb->setCurrentFile("other.xlsx");
    wb->note(S::dropped, "S", "m");
    // Fields are severity, file, sheet, message. The file is empty until setCurrentFile is called.
    const std::vector<ReportNote> expected = {{S::dropped, "", "S", "m"},         {S::warning, "", "S", "m"},
                                              {S::dropped, "", "T", "m"},         {S::dropped, "", "", "m"},
                                              {S::dropped, "", none, "m"},        {S::dropped, "", "S", "n"},
                                              {S::dropped, "other.xlsx", "S", "m"}};
    EXPECT_EQ(wb->notes(), expected);
    // Empties the list, and the notes that were taken no longer block equal ones.
    wb->takeNotes();
    wb->note(S::dropped, "S", "m");
    wb->note(S::dropped, "S", "m");
    // Canonically equivalent messages are one note, whatever bytes spell them.
    wb->note(S::dropped, "S", "Table caf\u00e9 was renamed.");
    // The combining-accent spelling is canonically equal to the previous message, so it is not
    // added. The first spelling is the one kept.
    wb->note(S::dropped, "S", "Table cafe\u0301 was renamed.");
    EXPECT_EQ(wb->notes(), (std::vector<ReportNote>{{S::dropped, "other.xlsx", "S", "m"},
                                                    {S::dropped, "other.xlsx", "S", "Table caf\u00e9 was renamed."}}));
}

TEST_F(OutputWorkbookTest, BindingNotesDateShiftsProtectionAndCalculationOnce) {
    auto first = source({"A"}, "<workbookPr/><workbookProtection lockStructure=\"1\"/>", "<calcPr iterate=\"1\" calcMode=\"manual\"/>");
    auto second = source({"A"}, "<workbookPr date1904=\"1\"/><workbookProtection lockStructure=\"1\"/>",
                         "<calcPr calcMode=\"manual\" iterate=\"1\"/>");
    auto third = source({"A"}, "", "");
    auto b1 = wb->bind(first);
    // Only the first bound source maps its styles one to one here.
    EXPECT_TRUE(b1->styleMap->isIdentity());
    EXPECT_EQ(b1->dateShift, 0);
    auto b2 = wb->bind(second);
    EXPECT_FALSE(b2->styleMap->isIdentity());
    // A 1904 source into this 1900 output moves dates forward by 1462 days.
    EXPECT_EQ(b2->dateShift, 1462);
    auto b3 = wb->bind(third);
    // Binding the same file again adds no note.
    wb->bind(third);
    // One note each. Both protected sources give one protection note. The first two calculate
    // alike despite their different attribute order, so the calculation note comes from the third
    // file, which has no calcPr.
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "Workbook structure protection (locked sheet order) was not copied: the result has other sheets. "
                  "Protect the workbook again in Excel if you need it.",
                  "This file uses the 1904 date system; its dates were shifted to match the first file's system.",
                  "These files calculate differently (iteration, manual calculation or precision as displayed). The "
                  "settings of the first file were used."}));
    const std::string workbook = finishedPart("xl/workbook.xml");
    // The first file's iterate and calcMode are kept next to the calcId and fullCalcOnLoad
    // attributes the output adds.
    EXPECT_NE(workbook.find("<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\" iterate=\"1\" calcMode=\"manual\"/>"),
              std::string::npos)
        << workbook;
}

TEST_F(OutputWorkbookTest, A1900SourceIntoA1904OutputShiftsBack) {
    wb->zip().discard();
    // A 1904 output, so a 1900 source needs the opposite shift.
    wb = OutputWorkbook::init(dir / "out1904.xlsx", *base, true, std::nullopt);
    auto b = wb->bind(source({"A"}, "", ""));
    EXPECT_EQ(b->dateShift, -1462);
    EXPECT_EQ(messages().back(), "This file uses the 1900 date system; its dates were shifted to match the first file's system.");
}

TEST_F(OutputWorkbookTest, FinishWritesTheWorkbookPartsInOrder) {
    auto src = source({"One", "Two", "Three"}, "",
                      "<definedNames><definedName name=\"b\">1</definedName><definedName name=\"A\" localSheetId=\"0\" "
                      "hidden=\"1\" comment=\"x\">2</definedName><definedName name=\"a\">3</definedName></definedNames>",
                      {}, "", {"hidden", "veryHidden"});
    auto binding = wb->bind(src);
    copyAll(*binding);
    // Set directly so that finish reports three cut text values.
    wb->sst().truncated = 3;
    wb->finish();
    EXPECT_EQ(wb->notes().back().message,
              "3 text values held more than Excel's limit of 32,767 characters per cell (the file was written by "
              "another program) and were cut. Excel would otherwise ask to repair the file.");
    wb.reset();
    ZipArchive zip(dir / "out.xlsx");
    std::vector<std::string> names;
    for (const auto& e : zip.entries()) names.push_back(e.name);
    // Sheets are written as they are copied, and the shared strings, styles, workbook,
    // relationships and content types only at finish, in this order.
    EXPECT_EQ(names, (std::vector<std::string>{"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
                                               "xl/worksheets/sheet3.xml", "xl/sharedStrings.xml", "xl/styles.xml",
                                               "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "_rels/.rels",
                                               "[Content_Types].xml"}));
    const std::string workbook = zip.data("xl/workbook.xml", 1 << 20);
    // Three is the first visible sheet, so activeTab is 2. Names are written as A, a, b rather
    // than in source order, and the local name keeps its hidden and comment attributes.
    EXPECT_EQ(workbook.substr(workbook.find("<workbookPr")),
              "<workbookPr/><bookViews><workbookView activeTab=\"2\"/></bookViews><sheets>"
              "<sheet name=\"One\" sheetId=\"1\" state=\"hidden\" r:id=\"rId1\"/>"
              "<sheet name=\"Two\" sheetId=\"2\" state=\"veryHidden\" r:id=\"rId2\"/>"
              "<sheet name=\"Three\" sheetId=\"3\" r:id=\"rId3\"/></sheets><definedNames>"
              "<definedName name=\"A\" localSheetId=\"0\" hidden=\"1\" comment=\"x\">2</definedName>"
              "<definedName name=\"a\">3</definedName><definedName name=\"b\">1</definedName></definedNames>"
              "<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/></workbook>");
    const Relationships rels = Relationships::parse(zip.data("xl/_rels/workbook.xml.rels", 1 << 20), "rels", "xl/workbook.xml");
    ASSERT_EQ(rels.items.size(), 5u);
    // The workbook rels hold one entry for each of the three sheets, then styles as rId4 and
    // sharedStrings as rId5.
    EXPECT_EQ(rels.items[3].id, "rId4");
    EXPECT_EQ(rels.items[3].type, ecmaRel + "styles");
    EXPECT_EQ(rels.items[4].id, "rId5");
    EXPECT_EQ(rels.items[4].type, ecmaRel + "sharedStrings");
}

TEST_F(OutputWorkbookTest, AllHiddenSheetsMakeTheFirstVisibleAndAThemeIsWrittenWithItsRelationship) {
    wb->zip().discard();
    const std::string theme = "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"T\"/>";
    wb = OutputWorkbook::init(dir / "themed.xlsx", *base, false, theme);
    // Both sheets are hidden.
    auto binding = wb->bind(source({"One", "Two"}, "", "", {}, "", {"hidden", "hidden"}));
    copyAll(*binding);
    wb->finish();
    wb.reset();
    ZipArchive zip(dir / "themed.xlsx");
    const std::string workbook = zip.data("xl/workbook.xml", 1 << 20);
    // With no visible sheet, the first loses its state and becomes the active tab.
    EXPECT_NE(workbook.find("<workbookView activeTab=\"0\"/>"), std::string::npos);
    EXPECT_NE(workbook.find("<sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/>"), std::string::npos) << workbook;
    EXPECT_NE(zip.data("xl/theme/theme1.xml", 1 << 20).find("name=\"T\""), std::string::npos);
    const Relationships rels = Relationships::parse(zip.data("xl/_rels/workbook.xml.rels", 1 << 20), "rels", "xl/workbook.xml");
    ASSERT_EQ(rels.items.size(), 5u);
    EXPECT_EQ(rels.items[4].id, "rId5");
    // The theme's relationship follows the three entries for sheets, styles and shared strings, so
    // it is rId5.
    EXPECT_EQ(rels.items[4].target, "theme/theme1.xml");
    EXPECT_NE(zip.data("[Content_Types].xml", 1 << 20).find("/xl/theme/theme1.xml"), std::string::npos);
}

// The output's theme has the script fonts every major and minor font must hold (a theme without
// them fails the schema); a theme that has them is written as it came.
TEST_F(OutputWorkbookTest, TheThemeIsWrittenWithItsScriptFontsComplete) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                             "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"T\">"
                             "<a:themeElements><a:fontScheme name=\"F\">";
    const std::string tail = "</a:fontScheme></a:themeElements></a:theme>";
    struct Case {
        std::string theme, written;
    } cases[] = {
        {head + "<a:majorFont><a:latin typeface=\"Cambria\"/></a:majorFont><a:minorFont><a:latin typeface=\"Calibri\"/>"
                "<a:cs typeface=\"\"/></a:minorFont>" + tail,
         head + "<a:majorFont><a:latin typeface=\"Cambria\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:majorFont>"
                "<a:minorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:minorFont>" +
             tail},
        {head + "<a:majorFont><a:latin typeface='A'/><a:ea typeface=''/><a:cs typeface=''/></a:majorFont>" + tail,
         head + "<a:majorFont><a:latin typeface='A'/><a:ea typeface=''/><a:cs typeface=''/></a:majorFont>" + tail},
        {"not a theme <", "not a theme <"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const auto path = dir / ("theme" + std::to_string(++n) + ".xlsx");
        // The output is finished without binding any source; only the theme part is checked.
        auto themed = OutputWorkbook::init(path, *base, false, c.theme);
        themed->finish();
        themed.reset();
        EXPECT_EQ(ZipArchive(path).data("xl/theme/theme1.xml", 1 << 20), c.written) << c.theme;
    }
}

} // namespace
