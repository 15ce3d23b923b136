/*
 * Checks how OPCPackage opens a file and serves its parts. Before the archive is read, a file that
 * starts with the compound-document signature is classed as an old .xls or as encrypted. Packages
 * whose content types or root relationships do not lead to a workbook part are refused as not a
 * workbook. Other tests cover oversized parts, non-regular files, macro detection, and whole,
 * streamed and event-parsed part reads. Each test gets its own TempDir and writes packages built
 * from WorkbookPackage::minimal(), changed as each case needs.
 */
#include "workbook/OPCPackage.h"

#include "support/WorkbookPackage.h"
#include "base/CorvalenError.h"
#include "support/ErrorPrinting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using Corvalen::CorvalenError;
using Corvalen::OPCPackage;
using Corvalen::XEvent;
using Corvalen::XMLPushParser;
using namespace Corvalen::Testing;

namespace {

// Workbook main-part content types. Only macroType should make isMacroEnabled true.
const std::string mainType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
const std::string macroType = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
const std::string templateType = "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";

// Binary mode writes the bytes unchanged. The temporary stream is closed at the end of the
// statement, so the file is complete before it is opened.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A compound document: its signature, then zeros, with `marker` placed at `offset` when given.
std::string compoundDocument(std::size_t size, std::optional<std::size_t> markerAt) {
    // The buffer starts zero-filled, so writing the marker at every second byte leaves a zero byte
    // after each character. The caller must keep markerAt + 30 below size. For the 4 MiB case the
    // last character lands at 4 MiB − 2, and for the 5 MiB + 64 case at 5 MiB + 30.
    std::string bytes(size, '\0');
    const unsigned char signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(signature, signature + 8, bytes.begin());
    if (markerAt) {
        const std::string name = "EncryptedPackage";
        for (std::size_t i = 0; i < name.size(); ++i) bytes[*markerAt + 2 * i] = name[i];
    }
    return bytes;
}

// Builds a content-types part with an xml default and one override for xl/workbook.xml, carrying
// the given type.
std::string typesWithWorkbookType(const std::string& type) {
    return "<Types xmlns='http://schemas.openxmlformats.org/package/2006/content-types'>"
           "<Default Extension='xml' ContentType='application/xml'/>"
           "<Override PartName='/xl/workbook.xml' ContentType='" + type + "'/></Types>";
}

// Constructs the package only to see whether opening throws. It returns the error, or nullopt when
// the file opened.
std::optional<CorvalenError> openingError(const std::filesystem::path& path) {
    try {
        OPCPackage package(path);
    } catch (const CorvalenError& e) {
        return e;
    }
    return std::nullopt;
}

class OPCPackageTest : public ::testing::Test {
protected:
    TempDir dir;
};

// The marker is found at any offset, including an odd one and one ending just under 4 MiB, and
// turns the file into an encrypted error. A marker starting at 5 MiB is not seen, so that file is
// reported as legacy .xls, as is a file that is only the 8-byte signature.
TEST_F(OPCPackageTest, CompoundDocumentsAreRefusedByTheirOwnErrors) {
    struct Case {
        const char* name;
        std::string bytes;
        CorvalenError error;
    } cases[] = {
        {"x.xls", compoundDocument(512, std::nullopt), CorvalenError::legacyXls("x.xls")},
        {"secret.xlsx", compoundDocument(8192, 5000), CorvalenError::encrypted("secret.xlsx")},
        {"odd.xlsx", compoundDocument(8192, 9), CorvalenError::encrypted("odd.xlsx")}, // at any offset
        {"end.xlsx", compoundDocument((4u << 20), (4u << 20) - 32), CorvalenError::encrypted("end.xlsx")},
        {"far.xlsx", compoundDocument((5u << 20) + 64, 5u << 20), CorvalenError::legacyXls("far.xlsx")},
        {"short.xls", compoundDocument(8, std::nullopt), CorvalenError::legacyXls("short.xls")},
    };
    for (const auto& c : cases) {
        writeFile(dir / c.name, c.bytes);
        EXPECT_EQ(openingError(dir / c.name), c.error) << c.name;
    }
    // The description is checked once, since every case above reuses the same error factories.
    EXPECT_EQ(CorvalenError::legacyXls("x.xls").description(),
              "x.xls is an old .xls workbook. Open it in Excel and save it as .xlsx, then add it again.");
}

TEST_F(OPCPackageTest, ShortFilesGoToTheArchiveReader) {
    // Three bytes are fewer than the 8-byte signature, so the file is not classed as a compound
    // document. The archive reader then fails, and its message still names the file.
    writeFile(dir / "tiny.xlsx", "\xD0\xCF\x11");
    const auto error = openingError(dir / "tiny.xlsx");
    ASSERT_TRUE(error);
    EXPECT_NE(error->kind(), CorvalenError::Kind::legacyXls);
    EXPECT_NE(error->description().find("tiny.xlsx"), std::string::npos) << error->description();
}

// Each case breaks one thing in an otherwise valid minimal package, and every one must yield
// notAWorkbook. The relationship may be missing, external or dangling, may use the
// strict-conformance type URI, or the content type may be plain XML or absent.
TEST_F(OPCPackageTest, NonWorkbookPackagesAreNotWorkbooks) {
    struct Case {
        const char* name;
        std::function<void(WorkbookPackage&)> change;
    } cases[] = {
        {"pictures", [](WorkbookPackage& p) { p.parts = {{"a.png", "PNG"}, {"b.png", "PNG"}}; }},
        {"no content types", [](WorkbookPackage& p) { p.remove("[Content_Types].xml"); }},
        {"no package relationships", [](WorkbookPackage& p) { p.remove("_rels/.rels"); }},
        {"no office document",
         [](WorkbookPackage& p) { p.set("_rels/.rels", relsXML({{"rId1", "extended-properties", "docProps/app.xml"}})); }},
        {"external office document",
         [](WorkbookPackage& p) {
             // The fourth field sets the relationship's target mode to External, so it does not
             // point at a part inside the package.
             p.set("_rels/.rels", relsXML({{"rId1", "officeDocument", "xl/workbook.xml", "External"}}));
         }},
        {"dangling office document",
         [](WorkbookPackage& p) { p.set("_rels/.rels", relsXML({{"rId1", "officeDocument", "xl/book.xml"}})); }},
        {"strict conformance",
         [](WorkbookPackage& p) {
             p.set("_rels/.rels", relsXML({{"rId1", "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument",
                                            "xl/workbook.xml"}}));
         }},
        {"plain XML type", [](WorkbookPackage& p) { p.set("[Content_Types].xml", typesWithWorkbookType("application/xml")); }},
        {"no usable content type", [](WorkbookPackage& p) { p.set("[Content_Types].xml", "<Types/>"); }},
    };
    for (const auto& c : cases) {
        WorkbookPackage p = WorkbookPackage::minimal();
        c.change(p);
        p.writeTo(dir / "pics.zip");
        EXPECT_EQ(openingError(dir / "pics.zip"), CorvalenError::notAWorkbook("pics.zip")) << c.name;
    }
    // The description names the file and the two accepted extensions.
    EXPECT_EQ(CorvalenError::notAWorkbook("pics.zip").description(), "pics.zip is not an Excel workbook (.xlsx or .xlsm).");
}

TEST_F(OPCPackageTest, DamagedOrHugePackagePartsNameTheFile) {
    WorkbookPackage p = WorkbookPackage::minimal();
    // Types is never closed. The error is corrupt, labelled with the file name alone.
    p.set("[Content_Types].xml", "<Types><Default Extension='xml' ContentType='application/xml'/>");
    p.writeTo(dir / "book.xlsx");
    EXPECT_EQ(openingError(dir / "book.xlsx"), CorvalenError::corrupt("book.xlsx", "the XML ends early"));

    p = WorkbookPackage::minimal();
    // The Relationship element is never closed, so the closing tag mismatches. Only the kind and
    // the named file are checked, not the message.
    p.set("_rels/.rels", "<Relationships><Relationship Id='a' Type='b' Target='c'></Relationships>");
    p.writeTo(dir / "book.xlsx");
    const auto rels = openingError(dir / "book.xlsx");
    ASSERT_TRUE(rels);
    EXPECT_EQ(rels->kind(), CorvalenError::Kind::corrupt);
    EXPECT_EQ(rels->text(), "book.xlsx");

    // A content-types part that claims more than the whole-part cap is refused before it is read.
    p = WorkbookPackage::minimal();
    // Stored entries keep their bytes as written, so the header's size fields can be edited
    // directly below.
    p.deflate = false;
    Corvalen::Testing::RawZipBuilder zip = p.builder();
    // The entry claims one byte more than the whole-part cap while holding 2,000,000 bytes. It
    // must be refused from that claim before its data is read, and the error names the file.
    zip.entries[0].size = OPCPackage::wholePartCap + 1;
    zip.entries[0].compressedSize = 2'000'000;
    zip.entries[0].data.resize(2'000'000, ' ');
    zip.writeTo(dir / "big.xlsx");
    EXPECT_EQ(openingError(dir / "big.xlsx"), CorvalenError::tooLarge("big.xlsx: part [Content_Types].xml is too large.")
                                                  .naming("big.xlsx"));
}

TEST_F(OPCPackageTest, InputsThatAreNotRegularFilesAreRefusedWithoutBlocking) {
    // Opening a FIFO for reading blocks until a writer appears, so the file type must be checked
    // before opening. The expected error shows that it is.
    ASSERT_EQ(::mkfifo((dir / "pipe.xlsx").c_str(), 0600), 0);
    EXPECT_EQ(openingError(dir / "pipe.xlsx"), CorvalenError::cannotOpen("pipe.xlsx", "it is not a regular file"));
    // Other failures to open are the archive reader's, naming the file.
    std::filesystem::create_directory(dir / "folder.xlsx");
    // A directory and a missing file both yield cannotOpen, with the file name as the text.
    for (const char* name : {"folder.xlsx", "gone.xlsx"}) {
        const auto error = openingError(dir / name);
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->kind(), CorvalenError::Kind::cannotOpen) << name;
        EXPECT_EQ(error->text(), name);
    }
}

TEST_F(OPCPackageTest, TheWorkbookPartComesFromTheFirstOfficeDocumentRelationship) {
    WorkbookPackage p = WorkbookPackage::minimal();
    // The first officeDocument relationship in document order is used, even though its id sorts
    // after rId1. Its target's leading '/' is dropped when it is resolved.
    p.set("_rels/.rels", relsXML({{"rId9", "officeDocument", "/xl/workbook.xml"},
                                  {"rId1", "officeDocument", "xl/other.xml"}}));
    p.writeTo(dir / "book.xlsx");
    const OPCPackage pkg(dir / "book.xlsx");
    EXPECT_EQ(pkg.workbookPart(), "xl/workbook.xml");
    EXPECT_EQ(pkg.fileName(), "book.xlsx");
    EXPECT_EQ(pkg.contentTypes().overrides.at("xl/workbook.xml"), mainType);
    // The root relationships keep both entries, including the one not used.
    EXPECT_EQ(pkg.rootRels().items.size(), 2u);
}

TEST_F(OPCPackageTest, MacroEnabledIsTheExactMacroMainTypeOnly) {
    struct Case {
        std::string type;
        bool macro;
    } cases[] = {
        {mainType, false},
        {macroType, true},
        {templateType, false}, // a template opens (its type names spreadsheetml) but is not macro-enabled
        {"application/vnd.ms-excel.sheet.macroEnabled.main+XML", false},
    };
    for (const auto& c : cases) {
        WorkbookPackage p = WorkbookPackage::minimal();
        std::string types = typesWithWorkbookType(c.type);
        // Only the upper-case case ends in "XML". Appending " spreadsheetml" lets that package
        // open, so the test reaches the exact, case-sensitive macro check, which it must fail.
        if (c.type.ends_with("XML")) types = typesWithWorkbookType(c.type + " spreadsheetml");
        p.set("[Content_Types].xml", types);
        p.writeTo(dir / "m.xlsm");
        const OPCPackage pkg(dir / "m.xlsm");
        EXPECT_EQ(pkg.isMacroEnabled(), c.macro) << c.type;
    }
}

TEST_F(OPCPackageTest, PartsAreServedWholeStreamedAndByRelationships) {
    WorkbookPackage p = WorkbookPackage::minimal();
    std::string big = "<worksheet><sheetData>";
    // 40000 rows make a part of several hundred kilobytes, the same content read in each of the
    // three ways below.
    for (int r = 1; r <= 40000; ++r) big += "<row r=\"" + std::to_string(r) + "\"/>";
    big += "</sheetData></worksheet>";
    p.set("xl/worksheets/sheet1.xml", big);
    p.writeTo(dir / "book.xlsx");
    const OPCPackage pkg(dir / "book.xlsx");

    // Part names are looked up without regard to case, both for parsing a whole part and for
    // hasPart.
    EXPECT_EQ(pkg.element("XL/Workbook.xml").localName(), "workbook"); // case-insensitive lookup
    EXPECT_TRUE(pkg.hasPart("xl/WORKSHEETS/sheet1.xml"));
    EXPECT_FALSE(pkg.hasPart("xl/worksheets/sheet2.xml"));
    // The second argument is a byte limit, set far above this part's size.
    EXPECT_EQ(pkg.partData("xl/worksheets/sheet1.xml", 1u << 30), big);

    std::string streamed;
    int chunks = 0;
    // Chunks arrive as byte spans and are appended in order, so their concatenation must equal the
    // whole part.
    auto collect = [&](OPCPackage::Chunk c) {
        streamed.append(reinterpret_cast<const char*>(c.data()), c.size());
        ++chunks;
    };
    // The empty argument is the cancellation check, which readPart calls as a predicate. A check
    // that returns true stops the read with a cancelled error.
    pkg.readPart("xl/worksheets/sheet1.xml", {}, collect);
    EXPECT_EQ(streamed, big);

    int rows = 0;
    auto count = [&](const XEvent& e) { rows += e.kind == XEvent::Kind::start && e.name == "row"; };
    // Each start event named row adds one, so all 40000 rows must be delivered as events.
    pkg.parsePartEvents("xl/worksheets/sheet1.xml", false, nullptr, {}, count);
    EXPECT_EQ(rows, 40000);

    // Relationship targets come back as package paths. A part with no relationships file yields an
    // empty list rather than an error.
    EXPECT_EQ(pkg.relationships("xl/workbook.xml").items.at(0).part, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(pkg.relationships("xl/worksheets/sheet1.xml").items.empty());
}

TEST_F(OPCPackageTest, StreamedReadsReportMissingPartsCancellationAndEarlyEnds) {
    WorkbookPackage p = WorkbookPackage::minimal();
    // The sheet's XML is cut off after two open elements, so any read that finishes the parse must
    // fail.
    p.set("xl/worksheets/sheet1.xml", "<worksheet><sheetData>");
    p.writeTo(dir / "book.xlsx");
    const OPCPackage pkg(dir / "book.xlsx");
    auto ignore = [](const XEvent&) {};
    auto drop = [](OPCPackage::Chunk) {};

    try {
        // A missing part is reported as corrupt, labelled with the file, with the part's name in
        // the message.
        pkg.readPart("xl/Missing.xml", {}, drop);
        ADD_FAILURE();
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e, CorvalenError::corrupt("book.xlsx", "part xl/Missing.xml is missing"));
    }
    try {
        // With the flag set to true, the parse is finished, and the early end is reported under a
        // label joining file and part.
        pkg.parsePartEvents("xl/worksheets/sheet1.xml", true, nullptr, {}, ignore);
        ADD_FAILURE();
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e, CorvalenError::corrupt("book.xlsx: xl/worksheets/sheet1.xml", "the XML ends early"));
    }
    auto stop = [] { return true; };
    try {
        // The check returns true, so the read ends with cancelled instead of delivering the part.
        pkg.readPart("xl/workbook.xml", stop, drop);
        ADD_FAILURE();
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e, CorvalenError::cancelled());
    }
    // parsePart only feeds: the caller sees the unfinished document.
    XMLPushParser parser("x", ignore);
    // parsePart feeds the bytes into the parser but does not finish it. The caller decides when to
    // call parse(true), and depth 2 shows worksheet and sheetData still open.
    pkg.parsePart("xl/worksheets/sheet1.xml", {}, parser);
    parser.parse(true);
    EXPECT_EQ(parser.depth(), 2);
}

} // namespace
