// Which added files each tool can use, computed afresh from the list, the inspections, the tool
// and Convert's direction.
#include "model/UsableFiles.h"

#include "base/CorvalenError.h"

#include <gtest/gtest.h>

#include <cctype>

namespace Corvalen {
namespace {

using Paths = std::vector<std::filesystem::path>;

// Builds an inspection whose error is set, which the functions under test count as a failed
// inspection.
WorkbookInspection failed(const std::string& file) {
    WorkbookInspection inspection;
    inspection.file = file;
    inspection.error = CorvalenError::encrypted(file);
    return inspection;
}

// Builds an inspection with no error, one that succeeded.
WorkbookInspection fine(const std::string& file) {
    WorkbookInspection inspection;
    inspection.file = file;
    return inspection;
}

TEST(UsableFiles, EachToolTakesItsKindsAndNoFailedWorkbook) {
    // The list mixes extension cases, a failed and a fine workbook, one workbook with no
    // inspection yet, and files no tool takes.
    const Paths files = {"/f/REPORT.XLSX", "/f/report.csv", "/f/book.xls", "/f/macro.xlsm", "/f/bad.xlsx",
                         "/f/pending.xlsx", "/f/notes.TXT", "/f/other.pdf"};
    // pending.xlsx has no entry. book.xls fails, but its kind is not a workbook kind here, so it
    // is listed as unusable rather than failed.
    const Inspections inspections = {{"/f/REPORT.XLSX", fine("REPORT.XLSX")},
                                     {"/f/book.xls", failed("book.xls")},
                                     {"/f/macro.xlsm", fine("macro.xlsm")},
                                     {"/f/bad.xlsx", failed("bad.xlsx")}};
    // The workbook tools keep the fine workbooks and the uninspected one, in list order. Failed
    // bad.xlsx stays out of both lists and shows up only among the failed files.
    const Paths workbooks = {"/f/REPORT.XLSX", "/f/macro.xlsm", "/f/pending.xlsx"};
    const Paths notWorkbooks = {"/f/report.csv", "/f/book.xls", "/f/notes.TXT", "/f/other.pdf"};
    // With no tool chosen, on the home row, every list is empty. CSV-to-XLSX convert keeps csv and
    // txt and lists everything else as unusable, bad.xlsx included, with no failures.
    const struct {
        std::optional<Tool> tool;
        ConvertMode mode;
        Paths usable;
        Paths unusable;
        Paths failedOnes;
    } cases[] = {
        {std::nullopt, ConvertMode::csvToXlsx, {}, {}, {}},
        {Tool::merge, ConvertMode::csvToXlsx, workbooks, notWorkbooks, {"/f/bad.xlsx"}},
        {Tool::split, ConvertMode::csvToXlsx, workbooks, notWorkbooks, {"/f/bad.xlsx"}},
        {Tool::compare, ConvertMode::csvToXlsx, workbooks, notWorkbooks, {"/f/bad.xlsx"}},
        {Tool::clean, ConvertMode::csvToXlsx, workbooks, notWorkbooks, {"/f/bad.xlsx"}},
        {Tool::findReplace, ConvertMode::xlsxToCsv, workbooks, notWorkbooks, {"/f/bad.xlsx"}},
        {Tool::convert, ConvertMode::xlsxToCsv, workbooks, notWorkbooks, {"/f/bad.xlsx"}},
        {Tool::convert, ConvertMode::csvToXlsx, {"/f/report.csv", "/f/notes.TXT"},
         {"/f/REPORT.XLSX", "/f/book.xls", "/f/macro.xlsm", "/f/bad.xlsx", "/f/pending.xlsx", "/f/other.pdf"}, {}},
    };
    for (const auto& c : cases) {
        // Labels each failure with the tool's raw name, or with home when no tool is set.
        SCOPED_TRACE(c.tool ? std::string(rawValue(*c.tool)) : "home");
        const FileListView view{files, inspections, c.tool, c.mode};
        EXPECT_EQ(usableFiles(view), c.usable);
        EXPECT_EQ(unusableFiles(view), c.unusable);
        Paths failedPaths;
        for (const auto& [file, reason] : failedFiles(view)) {
            failedPaths.push_back(file);
            // The reason given for each failed file is the description of its stored error.
            EXPECT_EQ(reason, inspections.at(file).error->description());
        }
        EXPECT_EQ(failedPaths, c.failedOnes);
        // The tool plays no part in the count of ready files: csv, txt and the three good workbooks.
        EXPECT_EQ(readyFileCount(files, inspections), 5);
    }
    EXPECT_FALSE(inspectionFailed("/f/book.xls", inspections)) << "an old workbook never counts as failed";
    EXPECT_TRUE(inspectionFailed("/f/bad.xlsx", inspections));
    // A file with no inspection entry is not counted as failed.
    EXPECT_FALSE(inspectionFailed("/f/pending.xlsx", inspections));
    // acceptsExtension reads only the path's extension, ignoring case, and needs no file list or
    // inspections.
    EXPECT_TRUE(acceptsExtension("/elsewhere/never-added.XLSM", Tool::merge, ConvertMode::csvToXlsx));
}

// The kind of a file is read from its name as the file system library reads an extension.
TEST(UsableFiles, TheExtensionIsTheLastDottedPartOfTheNameLowerCased) {
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"/f/Book.XLSX", "xlsx"},     {"/f/a.b.Csv", "csv"},    {"/f.d/book", ""},      {"/f/.xlsx", ""},
        {"/f/.hidden.tsv", "tsv"},    {"/f/trailing.", ""},     {"/f/..", ""},          {"/f/.", ""},
        {"relative.xlsm", "xlsm"},    {"/f/dir/", ""},          {"/f/a..TXT", "txt"},   {"", ""},
    };
    for (const auto& c : cases) {
        // Each path is checked twice, against the table and against std::filesystem's own reading,
        // so the two must agree. For /f/.xlsx the library treats the whole name as a stem and
        // gives no extension.
        EXPECT_EQ(lowerExtension(c.path), c.extension) << c.path;
        std::string expected = std::filesystem::path(c.path).extension().string();
        // The library keeps the leading dot, so it is dropped to compare with lowerExtension.
        if (!expected.empty()) expected.erase(0, 1);
        // The cast to unsigned char comes first, since std::tolower on a negative char value is
        // undefined.
        for (char& ch : expected) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(lowerExtension(c.path), expected) << c.path << " as the library reads it";
    }
}

TEST(UsableFiles, TheNoticesCountAndNameTheFirst) {
    const Paths files = {"/f/a.xlsx", "/f/b.xlsx", "/f/c.xlsx"};
    Inspections inspections = {{"/f/b.xlsx", failed("b.xlsx")}};
    const FileListView view{files, inspections, Tool::merge, ConvertMode::csvToXlsx};
    // With one failed file the wording is singular, followed by a colon and the error's
    // description.
    EXPECT_EQ(unusableNotice(view), "1 file can't be used and is left out: " + failed("b.xlsx").error->description());
    inspections.emplace("/f/a.xlsx", failed("a.xlsx"));
    // With two failed files the wording is plural and gives the reason of a.xlsx, the first failed
    // file in the list.
    EXPECT_EQ(unusableNotice(view),
              "2 files can't be used and are left out. First: " + failed("a.xlsx").error->description());
    inspections.clear();
    // With no failed files there is no notice at all.
    EXPECT_FALSE(unusableNotice(view));

    // The explanation goes on the sentence after its colon: no capital there, one closing stop.
    EXPECT_EQ(unusableHereNotice(1, {"Why."}), "1 of your files can't be used here and is left out: why.");
    EXPECT_EQ(unusableHereNotice(2, {"This direction needs CSV, TSV or text files.",
                                     "To turn a workbook into CSV, switch to XLSX to CSV."}),
              "2 of your files can't be used here and are left out: this direction needs CSV, TSV or text files. To "
              "turn a workbook into CSV, switch to XLSX to CSV.");
    // A count of zero still takes the plural wording.
    EXPECT_EQ(unusableHereNotice(0, {"x"}), "0 of your files can't be used here and are left out: x.");
}

// A failed inspection whose sentence does not name its file gets the file's name, once.
TEST(UsableFiles, TheNoticeNamesTheFailedFileOnce) {
    const Paths files = {"/f/a.xlsx", "/f/Budget 2024.xlsx"};
    Inspections inspections;
    WorkbookInspection big;
    big.file = "a.xlsx";
    big.error = CorvalenError::tooLarge("A part is larger than 4 GB.");
    inspections.emplace("/f/a.xlsx", big);
    const FileListView view{files, inspections, Tool::merge, ConvertMode::csvToXlsx};
    // The tooLarge sentence lacks the file name, so the notice puts a.xlsx first. The sentence
    // follows in brackets, lower-cased at its start and without its stop.
    EXPECT_EQ(unusableNotice(view), "1 file can't be used and is left out: a.xlsx (a part is larger than 4 GB).");
    WorkbookInspection budget;
    budget.file = "Budget 2024.xlsx";
    budget.error = CorvalenError::notAWorkbook("Budget 2024.xlsx");
    inspections.emplace("/f/Budget 2024.xlsx", budget);
    // Only the first failed file is named; Budget's error does not appear.
    EXPECT_EQ(unusableNotice(view), "2 files can't be used and are left out. First: a.xlsx (a part is larger than 4 "
                                    "GB).");
    inspections.erase("/f/a.xlsx");
    EXPECT_EQ(unusableNotice(view),
              "1 file can't be used and is left out: Budget 2024.xlsx is not an Excel workbook (.xlsx or .xlsm).");
}

// The failed file is named once whatever its name holds, and shown as every sentence shows names.
TEST(UsableFiles, TheNoticeNamesAFailedFileWhateverItsNameHolds) {
    // The names hold a dot followed by a space, sit inside a longer word of the sentence, hold a
    // quote, or hold a newline. Each must still be named exactly once.
    const struct {
        std::string name;
        CorvalenError error;
        std::string notice;
    } cases[] = {
        {"Q1. Sales.xlsx", CorvalenError::tooLarge("A part is larger than 4 GB."),
         "1 file can't be used and is left out: Q1. Sales.xlsx (a part is larger than 4 GB)."},
        {"part.xlsx", CorvalenError::tooLarge("A part.xlsx is larger than 4 GB."),
         "1 file can't be used and is left out: part.xlsx (a part.xlsx is larger than 4 GB)."},
        {"x\"y. Z.xlsx", CorvalenError::cannotOpen("x\"y. Z.xlsx", "it is a folder"),
         "1 file can't be used and is left out: Corvalen could not read x\"y. Z.xlsx: it is a folder."},
        {"a\nb.xlsx", CorvalenError::notAWorkbook("a\nb.xlsx"),
         "1 file can't be used and is left out: a\xEF\xBF\xBD" "b.xlsx is not an Excel workbook (.xlsx or .xlsm)."},
    };
    // In the last case the newline in the name does not reach the notice; the expected text has a
    // fixed byte sequence in its place.
    for (const auto& c : cases) {
        WorkbookInspection inspection;
        inspection.file = c.name;
        inspection.error = c.error;
        const Inspections inspections = {{"/f/" + c.name, inspection}};
        const Paths files = {"/f/" + c.name};
        // Each case lists one file, keyed by its full path, under merge.
        EXPECT_EQ(unusableNotice(FileListView{files, inspections, Tool::merge, ConvertMode::csvToXlsx}), c.notice);
    }
}

} // namespace
} // namespace Corvalen
