/*
 * Runs findReplace and previewFind end to end on small workbooks written to a temporary directory,
 * then checks what the report holds: output file names, replacement counts, skipped inputs with
 * their reasons, notes and the summary. Helpers write cells as raw sheet XML into a minimal
 * package, using inline strings, formulas and shared strings, so each test controls exactly which
 * text is searched. The cases cover plain, case-sensitive, regex, whole-cell, number and formula
 * matching, and check that the run and the preview count the same occurrences. Further cases cover
 * the timeout limit that refuses a run and removes outputs already written, and a macro-enabled
 * input.
 */
#include "tools/find/FindOptions.h"

#include "base/CorvalenError.h"
#include "base/Sentences.h"
#include "platform/Region.h"
#include "support/WorkbookPackage.h"
#include "tools/find/FindFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace Corvalen {
namespace {

namespace fs = std::filesystem;

// The text goes into the XML without escaping, so callers pass only plain text or text that is
// already escaped.
std::string inlineCell(const std::string& ref, const std::string& text) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// The cached value is always 1. The formula is inserted raw, which is why the cases write & as
// &amp;.
std::string formulaCell(const std::string& ref, const std::string& formula) {
    return "<c r=\"" + ref + "\"><f>" + formula + "</f><v>1</v></c>";
}

// A workbook whose sheets hold the given sheetData rows.
fs::path book(const fs::path& path, const std::vector<std::string>& sheetRows) {
    // Sheets are named S1, S2 and so on in the order of sheetRows, and sheet part i+1 gets
    // sheetRows[i].
    std::vector<std::string> names;
    for (std::size_t i = 0; i < sheetRows.size(); ++i) names.push_back("S" + std::to_string(i + 1));
    auto p = Testing::WorkbookPackage::minimal(names);
    for (std::size_t i = 0; i < sheetRows.size(); ++i) {
        p.set("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
              std::string("<worksheet xmlns=\"") + Testing::mainNS + "\"><sheetData>" + sheetRows[i] +
                  "</sheetData></worksheet>");
    }
    // Inputs may sit in subfolders such as "one" and "two", which must exist before the package is
    // written.
    fs::create_directories(path.parent_path());
    p.writeTo(path);
    return path;
}

using FindTesting::opts;

// Collects only the texts, so a whole list of notes can be compared in one check.
std::vector<std::string> messages(const std::vector<ReportNote>& notes) {
    std::vector<std::string> out;
    for (const auto& n : notes) out.push_back(n.message);
    return out;
}

// The default options have an empty find text, which previewFind rejects at the end of
// ASpentBudgetIsReportedForTheRun. The expected message is about workbooks, so the empty input
// list is checked first.
TEST(FindRunTest, NoInputsIsRefusedBeforeTheOptions) {
    Testing::TempDir dir;
    try {
        findReplace({}, dir / "out", FindOptions{}, RunControl{});
        ADD_FAILURE();
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.description(), "Add at least one workbook.");
    }
}

TEST(FindRunTest, OutputsAreNamedAfterTheirInputsAndCounted) {
    Testing::TempDir dir;
    const auto a = book(dir / "one" / "Sales.xlsx", {"<row r=\"1\">" + inlineCell("A1", "Acme") + inlineCell("B1", "Acme and Acme") + "</row>"});
    const auto b = book(dir / "two" / "Sales.xlsx", {"<row r=\"1\">" + inlineCell("A1", "acme") + "</row>"});
    const auto c = book(dir / "Other.xlsx", {"<row r=\"1\">" + inlineCell("A1", "nothing") + "</row>"});
    // Both Sales.xlsx inputs write to one output folder, so the second gets " (2)". Counts: a has
    // 1 + 2 = 3 occurrences, and b's "acme" matches because matchCase is off, giving 4 in 2 files.
    // c has no match and is only listed as skipped.
    const auto report = findReplace({a, b, c}, dir / "out", opts("Acme", "Apex"), RunControl{});
    ASSERT_EQ(report.outputs.size(), 2u);
    EXPECT_EQ(report.outputs[0].url.filename(), "Sales (replaced).xlsx");
    EXPECT_EQ(report.outputs[1].url.filename(), "Sales (replaced) (2).xlsx");
    EXPECT_EQ(report.outputs[0].description, "3 replacement(s)");
    EXPECT_EQ(report.stats.at("replacements"), 4);
    EXPECT_EQ(report.stats.at("files"), 2);
    EXPECT_EQ(report.summary, "Replaced 4 occurrence(s) in 2 file(s).");
    ASSERT_EQ(report.skippedInputs.size(), 1u);
    EXPECT_EQ(report.skippedInputs[0].file, "Other.xlsx");
    EXPECT_EQ(report.skippedInputs[0].reason, Sentences::Reason{"no matches"});
}

// An input named like a word of its reason is still named in Copy Report.
TEST(FindRunTest, AnInputNamedLikeItsReasonIsStillNamed) {
    Testing::TempDir dir;
    const auto hit = book(dir / "hit.xlsx", {"<row r=\"1\">" + inlineCell("A1", "Acme") + "</row>"});
    // These names, given without an extension, repeat words of the reason. The report text must
    // still hold the full "skipped <name>: no matches." line, so the name is never dropped or run
    // into the reason.
    for (const std::string name : {"matches", "no", "no matches"}) {
        const auto none = book(dir / name, {"<row r=\"1\">" + inlineCell("A1", "nothing") + "</row>"});
        const std::string text = findReplace({hit, none}, dir / "out", opts("Acme", "Apex"), RunControl{}).text();
        EXPECT_NE(text.find("\n  skipped " + name + ": no matches.\n"), std::string::npos) << text;
    }
}

TEST(FindRunTest, AFileCountsTheReplacementsOfEverySheet) {
    Testing::TempDir dir;
    // 3 occurrences on the first sheet, none on the second, 1 on the third.
    const auto a = book(dir / "Sales.xlsx", {"<row r=\"1\">" + inlineCell("A1", "Acme") + inlineCell("B1", "Acme and Acme") + "</row>",
                                             "<row r=\"1\">" + inlineCell("A1", "nothing") + "</row>",
                                             "<row r=\"1\">" + inlineCell("A1", "Acme") + "</row>"});
    // The file's total adds up over its sheets: 3 + 0 + 1 = 4.
    const auto report = findReplace({a}, dir / "out", opts("Acme", "Apex"), RunControl{});
    ASSERT_EQ(report.outputs.size(), 1u);
    EXPECT_EQ(report.outputs[0].description, "4 replacement(s)");
    EXPECT_EQ(report.stats.at("replacements"), 4);
    EXPECT_EQ(report.summary, "Replaced 4 occurrence(s) in 1 file(s).");
}

// A workbook with one sheet S1 of the given rows and the given shared strings.
fs::path bookWithStrings(const fs::path& path, const std::vector<std::string>& strings, const std::string& rows) {
    auto p = Testing::WorkbookPackage::minimal({"S1"});
    p.set("xl/worksheets/sheet1.xml",
          std::string("<worksheet xmlns=\"") + Testing::mainNS + "\"><sheetData>" + rows + "</sheetData></worksheet>");
    std::string items;
    for (const auto& text : strings) items += "<si><t xml:space=\"preserve\">" + text + "</t></si>";
    p.set("xl/sharedStrings.xml", std::string("<sst xmlns=\"") + Testing::mainNS + "\">" + items + "</sst>");
    // Replaces the package's relationships so that the workbook points at both the sheet and the
    // shared strings part.
    p.set("xl/_rels/workbook.xml.rels", Testing::relsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                                          {"rId2", "sharedStrings", "sharedStrings.xml"}}));
    auto& types = p.at("[Content_Types].xml");
    // The override is inserted just before the closing </Types> tag, which the content types part
    // must contain, so that the shared strings part is declared.
    types.insert(types.find("</Types>"), "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
                                         "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>");
    fs::create_directories(path.parent_path());
    p.writeTo(path);
    return path;
}

// Wraps cells in a row with the given number.
std::string row(int r, const std::string& cells) { return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>"; }

// The run counts the occurrences it replaces, not the cells it changes: its counter, the file's
// description and the summary say the same figure, and the preview finds as many.
TEST(FindRunTest, EveryOccurrenceReplacedIsCounted) {
    Testing::TempDir dir;
    // Starts from opts and applies one change, so each case states only the option it turns on.
    auto with = [](std::string find, std::string replace, auto change) {
        FindOptions o = opts(std::move(find), std::move(replace));
        change(o);
        return o;
    };
    auto plain = [](FindOptions&) {};
    auto regex = [](FindOptions& o) { o.regex = true; };
    auto whole = [](FindOptions& o) { o.wholeCell = true; };
    auto formulas = [](FindOptions& o) { o.inFormulas = true; };
    // In the shared string case, "foo foo" is string 0, referenced by A1 and C1, and each cell is
    // counted: 2 + 2 = 4. So the count is taken per cell and not per shared string.
    const struct Case {
        std::string name;
        std::vector<std::string> strings; // shared strings
        std::string rows;
        FindOptions options;
        // Whole cell counts "foo" and "FOO" but not "foo foo" (2). Numbers: 1212 holds "12" twice.
        // In formulas and values, the formula contributes 2 of the 4 and B1 the other 2, so A10 is
        // not counted as a match of A1. In quoted text, only the two unquoted B1 references count.
        // In formulas by expression, A1, A2 and A3 give 3 and the A9 text gives 1.
        std::int64_t replaced;
        // How many of the replaced occurrences are in formulas. A non-zero figure shows in the
        // description as " (n in formulas)"; zero adds nothing.
        std::int64_t inFormulas;
    } cases[] = {
        {"text", {}, row(1, inlineCell("A1", "foo is here")) + row(2, inlineCell("A2", "foo foo")),
         with("foo", "bar", plain), 3, 0},
        {"text in any case", {}, row(1, inlineCell("A1", "Foo FOO foo")), with("foo", "bar", plain), 3, 0},
        {"text beyond ASCII in any case", {}, row(1, inlineCell("A1", "\u00C9t\u00E9 \u00E9T\u00C9 \u00E9t\u00E9")),
         with("\u00E9t\u00E9", "summer", plain), 3, 0},
        {"text in case", {}, row(1, inlineCell("A1", "Foo foo foo")),
         with("foo", "bar", [](FindOptions& o) { o.matchCase = true; }), 2, 0},
        {"a shared string in two cells", {"foo foo", "none"},
         row(1, "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>0</v></c>"),
         with("foo", "bar", plain), 4, 0},
        {"regular expression", {}, row(1, inlineCell("A1", "foo boo moon")), with("o+", "0", regex), 3, 0},
        {"regular expression with groups", {}, row(1, inlineCell("A1", "12-34 56-78")),
         with("(\\d+)-(\\d+)", "$2-$1", regex), 2, 0},
        {"whole cell", {}, row(1, inlineCell("A1", "foo") + inlineCell("B1", "FOO") + inlineCell("C1", "foo foo")),
         with("foo", "bar", whole), 2, 0},
        {"whole cell by expression", {}, row(1, inlineCell("A1", "fooo") + inlineCell("B1", "foo foo")),
         with("fo+", "bar", [](FindOptions& o) { o.regex = o.wholeCell = true; }), 1, 0},
        {"numbers", {}, row(1, "<c r=\"A1\"><v>1212</v></c>"),
         with("12", "34", [](FindOptions& o) { o.includeNumbers = true; }), 2, 0},
        {"formulas and values", {},
         row(1, formulaCell("A1", "SUM(A1,A1)+A10") + inlineCell("B1", "A1 and A1")), with("A1", "C1", formulas), 4,
         2},
        {"formulas leave quoted text alone", {}, row(1, formulaCell("A1", "\"B1\"&amp;B1+B1")), with("B1", "C1", formulas),
         2, 2},
        {"formulas by expression", {}, row(1, formulaCell("A1", "A1+A2*A3") + inlineCell("B1", "A9")),
         with("A(\\d)", "C$1", [](FindOptions& o) { o.regex = o.inFormulas = true; }), 4, 3},
        {"a whole formula", {}, row(1, formulaCell("A1", "A1") + formulaCell("B1", "A1+A1")),
         with("A1", "C1", [](FindOptions& o) { o.wholeCell = o.inFormulas = true; }), 1, 1},
    };
    // Numbers each case's input folder and output folder so that no two cases share files.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = bookWithStrings(dir / std::to_string(++n) / "Book.xlsx", c.strings, c.rows);
        const auto report = findReplace({input}, dir / ("out" + std::to_string(n)), c.options, RunControl{});
        ASSERT_EQ(report.outputs.size(), 1u);
        EXPECT_EQ(report.stats.at("replacements"), c.replaced);
        std::string description = std::to_string(c.replaced) + " replacement(s)";
        if (c.inFormulas > 0) description += " (" + std::to_string(c.inFormulas) + " in formulas)";
        EXPECT_EQ(report.outputs[0].description, description);
        EXPECT_EQ(report.summary, "Replaced " + std::to_string(c.replaced) + " occurrence(s) in 1 file(s).");
        // Every case has at most two rows, so neither cap of 100 cuts the preview, and its
        // occurrences must equal the run's replacements.
        const FindPreview preview = previewFind({input}, c.options, 100, 100, RunControl{});
        EXPECT_EQ(preview.occurrences, c.replaced);
    }
}

TEST(FindRunTest, ASheetWithoutAMatchReportsWhatItLeftAlone) {
    Testing::TempDir dir;
    // The only formula that holds the text would become unbalanced; another one names a defined name.
    auto quoted = book(dir / "quoted.xlsx", {"<row r=\"1\">" + formulaCell("A1", "\"Acme\"&amp;B1") + "</row>"});
    auto refused = book(dir / "refused.xlsx", {"<row r=\"1\">" + formulaCell("A1", "SUM(B1:B2)") + "</row>"});
    // Find is not a regex here, so "(" is literal. Removing it from SUM(B1:B2) would leave an
    // unbalanced formula, so the only match is refused. The file is skipped as having no matches,
    // but the warning still reaches the report notes.
    auto o = opts("(", "");
    o.inFormulas = true;
    auto report = findReplace({refused}, dir / "out", o, RunControl{});
    EXPECT_TRUE(report.outputs.empty());
    ASSERT_EQ(report.skippedInputs.size(), 1u);
    EXPECT_EQ(report.skippedInputs[0].reason, Sentences::Reason{"no matches"});
    EXPECT_EQ(messages(report.notes),
              std::vector<std::string>{"1 formula was left unchanged because the result would not be a valid formula, or "
                                       "would point at a sheet or table that does not exist (first: A1). Change the "
                                       "text to find or replace, or edit that cell by hand."});
    // When no input produced an output, the summary says so instead of giving counts.
    EXPECT_EQ(report.summary, "No file contained the text.");

    auto q = opts("Acme", "Apex");
    q.inFormulas = true;
    // When the text appears only inside quoted text, the skip reason says so instead of "no
    // matches", and a single info note names sheet S1.
    report = findReplace({quoted}, dir / "out2", q, RunControl{});
    ASSERT_EQ(report.skippedInputs.size(), 1u);
    EXPECT_EQ(report.skippedInputs[0].reason.text, "the text is only inside quoted text of formulas, which is left alone");
    ASSERT_EQ(report.notes.size(), 1u);
    EXPECT_EQ(report.notes[0].severity, ReportNote::Severity::info);
    EXPECT_EQ(report.notes[0].sheet, "S1");
}

TEST(FindRunTest, TwentyTimeoutsRefuseTheRunAndTakeBackEarlierOutputs) {
    Testing::TempDir dir;
    const auto first = book(dir / "first.xlsx", {"<row r=\"1\">" + inlineCell("A1", "x-y") + "</row>"});
    std::string rows;
    // Each cell is 40 "a"s followed by "b", so "(a+)+$" has to backtrack at length before it fails
    // and runs out of time. The "-" branch matches "x-y" quickly, so first.xlsx alone would
    // produce an output.
    for (int r = 1; r <= 21; ++r) rows += "<row r=\"" + std::to_string(r) + "\">" + inlineCell("A" + std::to_string(r), std::string(40, 'a') + "b") + "</row>";
    const auto slow = book(dir / "slow.xlsx", {rows});
    auto o = opts("(a+)+$|-", "_");
    o.regex = true;
    try {
        // slow.xlsx has 21 slow cells. The 20th timeout in S1 ends the run with an options error.
        findReplace({first, slow}, dir / "out", o, RunControl{});
        ADD_FAILURE();
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.kind(), CorvalenError::Kind::invalidOptions);
        EXPECT_NE(e.description().find("in 20 cells of \"S1\""), std::string::npos) << e.description();
    }
    // The out folder must be empty, so the output already written for first.xlsx was removed when
    // the run was refused.
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST(FindPreviewTest, ListsUpToItsCapAndCountsTheRest) {
    Testing::TempDir dir;
    std::string rows;
    for (int r = 1; r <= 30; ++r) rows += "<row r=\"" + std::to_string(r) + "\">" + inlineCell("A" + std::to_string(r), "Acme") + "</row>";
    const auto a = book(dir / "a.xlsx", {rows, "<row r=\"1\">" + inlineCell("B2", "ACME") + "</row>"});
    const auto notBook = dir / "notes.xlsx";
    {
        // Gives the file an .xlsx name but contents that are not a workbook package.
        std::ofstream(notBook) << "not a workbook";
    }
    // The third argument caps the listed matches and the fourth caps the rows read per sheet. With
    // 20 rows read, S1 yields 20 of its 30 matches and S2 yields 1, giving 21. That is under the
    // cap of 25, so nothing is truncated. The unreadable file becomes a note instead of an error.
    const auto preview = previewFind({a, notBook}, opts("acme", "Apex"), 25, 20, RunControl{});
    EXPECT_EQ(preview.totalMatches, 21); // 20 rows of the first sheet, 1 of the second
    EXPECT_EQ(preview.matches.size(), 21u);
    EXPECT_FALSE(preview.isTruncated());
    EXPECT_EQ(preview.filesWithMatches, 1);
    EXPECT_EQ(preview.sampledRows, 20);
    // The found text keeps the case it has in the cell ("Acme", "ACME"), while the replacement is
    // the option's text.
    EXPECT_EQ(preview.matches[0], (FindMatch{"a.xlsx", "S1", "A1", false, "Acme", "Apex"}));
    EXPECT_EQ(preview.matches.back(), (FindMatch{"a.xlsx", "S2", "B2", false, "ACME", "Apex"}));
    ASSERT_EQ(preview.notes.size(), 2u);
    EXPECT_EQ(preview.notes[0].message, "This file could not be read.");
    EXPECT_EQ(preview.notes[0].file, "notes.xlsx");
    // The row count is formatted with Region::groupedInteger so the expected text matches whatever
    // number format is in use.
    EXPECT_EQ(preview.notes[1].message, "Based on the first " + Region::groupedInteger(20) +
                                            " rows of each sheet; the run replaces in every row.");

    // With 100 rows allowed, all 31 matches are counted but only 5 are listed. The preview reports
    // truncation and no sampled rows.
    const auto capped = previewFind({a}, opts("acme", "Apex"), 5, 100, RunControl{});
    EXPECT_EQ(capped.totalMatches, 31);
    EXPECT_EQ(capped.matches.size(), 5u);
    EXPECT_TRUE(capped.isTruncated());
    EXPECT_FALSE(capped.sampledRows);
}

TEST(FindPreviewTest, ASpentBudgetIsReportedForTheRun) {
    Testing::TempDir dir;
    std::string rows;
    for (int r = 1; r <= 22; ++r) rows += "<row r=\"" + std::to_string(r) + "\">" + inlineCell("A" + std::to_string(r), std::string(40, 'a') + "b") + "</row>";
    const auto a = book(dir / "a.xlsx", {rows});
    auto o = opts("(a+)+$", "x");
    o.regex = true;
    // Of the 22 slow cells, 20 time out and the last 2 are never tested. A run would be refused,
    // so the preview adds a second note saying so instead of throwing.
    const auto preview = previewFind({a}, o, 10, 100, RunControl{});
    const auto texts = messages(preview.notes);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "The pattern took too long in 20 cells (first: A1); those cells were not searched and left "
                        "unchanged. After 20 such cells the pattern was not tested on 2 more cells, so those may "
                        "contain the text. A pattern such as (a+)+$ can take for ever on long text; make the pattern "
                        "simpler.");
    EXPECT_EQ(texts[1], "Running this would be refused: the pattern needed more than its time in 20 cells, so nothing "
                        "would be changed. Make the pattern simpler.");
    // An empty find text is refused outright, even in a preview.
    EXPECT_THROW(previewFind({a}, opts("", "x"), 10, 100, RunControl{}), CorvalenError);
}

} // namespace
} // namespace Corvalen

namespace Corvalen {
namespace {

TEST(FindRunTest, AMacroEnabledWorkbookStaysMacroEnabled) {
    Testing::TempDir dir;
    auto p = Testing::WorkbookPackage::minimal({"S1"});
    p.set("xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + Testing::mainNS +
                                          "\"><sheetData><row r=\"1\">" + inlineCell("A1", "Acme") +
                                          "</row></sheetData></worksheet>");
    auto& types = p.at("[Content_Types].xml");
    // The two replacements turn the workbook's main content type into
    // application/vnd.ms-excel.sheet.macroEnabled.main+xml.
    const std::string plain = "spreadsheetml.sheet.main+xml";
    types.replace(types.find(plain), plain.size(), "ms-excel.sheet.macroEnabled.main+xml");
    types.replace(types.find("vnd.openxmlformats-officedocument.ms-excel"), std::string("vnd.openxmlformats-officedocument.ms-excel").size(), "vnd.ms-excel");
    p.writeTo(dir / "Book.xlsm");
    const auto report = findReplace({dir / "Book.xlsm"}, dir / "out", opts("Acme", "Apex"), RunControl{});
    ASSERT_EQ(report.outputs.size(), 1u);
    // The output keeps the .xlsm extension of its input, and no note says that macros were kept.
    EXPECT_EQ(report.outputs[0].url.filename(), "Book (replaced).xlsm");
    for (const auto& note : report.notes) EXPECT_EQ(note.message.find("Macros were kept"), std::string::npos);
}

} // namespace
} // namespace Corvalen
