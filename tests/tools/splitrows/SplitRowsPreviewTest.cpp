/*
 * Tests previewSplitRows, which plans splits over several input workbooks without writing them. It
 * returns the proposed output groups with their file names, notes about inputs it could not use,
 * and whether any sheet was only sampled. The cases check that names stay unique across inputs
 * that share a file name, and the sampling note when a sheet has more data rows than the row limit
 * given. They also check that a planning error ends the whole preview, and that proposed names
 * equal the files splitRows then writes.
 */
#include "tools/splitrows/SplitRowsOptions.h"

#include "base/CorvalenError.h"
#include "support/ScratchFolder.h"
#include "platform/Region.h"
#include "tools/splitrows/SplitBook.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using namespace Corvalen::SplitTesting;
using TestSupport::ScratchFolder;

namespace {

namespace fs = std::filesystem;
using Mode = SplitRowsOptions::Mode;
using Severity = ReportNote::Severity;

// Under a Region header come the given number of data rows, North on even row numbers and South on
// odd ones, so regions(3) gives North, South, North.
std::string regions(int rows) {
    std::string data = row(1, str("A1", "Region"));
    for (int r = 2; r < rows + 2; ++r) data += row(r, str("A" + std::to_string(r), r % 2 ? "South" : "North"));
    return data;
}

} // namespace

TEST(SplitRowsPreview, ProposesUniqueNamesAcrossInputsAndNotesWhatItCouldNotRead) {
    ScratchFolder one, two;
    writeBook(one / "Sales.xlsx", {{"Data", regions(3)}});
    writeBook(two / "Sales.xlsx", {{"Data", regions(1)}});
    TestSupport::writeText(one / "Broken.xlsx", "no zip");
    writeBook(one / "Other.xlsx", {{"Other", regions(1)}});
    const RunControl control;
    SplitRowsOptions options(Mode::byColumn(1));
    options.sheet = "Data";
    // Both Sales workbooks propose a North file, so the second one gets "(2)". Broken.xlsx is not
    // a zip and Other.xlsx has no Data sheet; each yields a warning and no groups, and the preview
    // goes on past them.
    const SplitRowsPreview preview =
        previewSplitRows({one / "Sales.xlsx", one / "Broken.xlsx", one / "Other.xlsx", two / "Sales.xlsx"}, options, 20'000, control);
    EXPECT_EQ(preview.groups, (std::vector<SplitGroup>{{"Sales.xlsx", "North", 2, "Sales - North.xlsx"},
                                                       {"Sales.xlsx", "South", 1, "Sales - South.xlsx"},
                                                       {"Sales.xlsx", "North", 1, "Sales - North (2).xlsx"}}));
    EXPECT_EQ(preview.notes, (std::vector<ReportNote>{{Severity::warning, "Broken.xlsx", std::nullopt, "This file could not be read."},
                                                      {Severity::warning, "Other.xlsx", std::nullopt, "No worksheet to split."}}));
    EXPECT_FALSE(preview.sampled);
}

TEST(SplitRowsPreview, ASheetLongerThanTheRowsReadIsMarkedAsSampled) {
    ScratchFolder folder;
    writeBook(folder / "Long.xlsx", {{"Data", regions(7)}});
    writeBook(folder / "Exact.xlsx", {{"Data", regions(6)}});
    const RunControl control;
    // The row limit of 6 equals Exact's six data rows, so nothing is sampled. Long has seven, so
    // it is sampled with one info note on sheet Data, and its groups add up to only the six rows
    // read.
    const SplitRowsPreview exact = previewSplitRows({folder / "Exact.xlsx"}, SplitRowsOptions(Mode::byColumn(1)), 6, control);
    EXPECT_FALSE(exact.sampled);
    EXPECT_TRUE(exact.notes.empty());
    const SplitRowsPreview sampled = previewSplitRows({folder / "Long.xlsx"}, SplitRowsOptions(Mode::byColumn(1)), 6, control);
    EXPECT_TRUE(sampled.sampled);
    ASSERT_EQ(sampled.notes.size(), 1u);
    EXPECT_EQ(sampled.notes[0].sheet, "Data");
    EXPECT_EQ(sampled.notes[0].severity, Severity::info);
    EXPECT_EQ(sampled.notes[0].message, "Preview based on the first " + Region::groupedInteger(6) +
                                            " rows. The files and row counts below can grow when the whole sheet is "
                                            "read; the run uses every row.");
    EXPECT_EQ(sampled.groups[0].rows + sampled.groups[1].rows, 6);
}

TEST(SplitRowsPreview, APlanningErrorEndsThePreview) {
    ScratchFolder folder;
    writeBook(folder / "A.xlsx", {{"Data", regions(2)}});
    SplitRowsOptions options(Mode::byColumn(1));
    // Two distinct regions against a limit of 1 make the preview throw rather than add a note.
    options.maxGroups = 1;
    try {
        previewSplitRows({folder / "A.xlsx"}, options, 20'000, RunControl());
        FAIL() << "no error";
    } catch (const CorvalenError& error) {
        EXPECT_EQ(error.description(), "Splitting by this column would create more than 1 files (the limit is 1). Pick "
                                       "another column or raise the limit.");
    }
}


// The names a preview proposes are the ones the run writes into an empty folder: a group named like
// a file keeps one extension, and spaces and full stops at a name's end go as the run drops them.
TEST(SplitRowsPreview, ProposesTheNamesTheRunWrites) {
    ScratchFolder in, out;
    std::string data = row(1, str("A1", "File"));
    // "data.xlsx" and "data" end up with the same name and are told apart with "(2)".
    // "report.XLSX" keeps a single .xlsx, "notes. " drops its trailing full stop and space, and
    // "a/b" becomes "a_b".
    const std::vector<std::string> values{"data.xlsx", "data", "report.XLSX", "notes. ", "a/b"};
    for (std::size_t k = 0; k < values.size(); ++k)
        data += row(static_cast<std::int64_t>(k) + 2, str("A" + std::to_string(k + 2), values[k]));
    writeBook(in / "Ext.xlsx", {{"Data", data}});
    const SplitRowsOptions options(Mode::byColumn(1));
    const SplitRowsPreview preview = previewSplitRows({in / "Ext.xlsx"}, options, 20'000, RunControl());
    std::vector<std::string> proposed;
    for (const SplitGroup& group : preview.groups) proposed.push_back(group.fileName);
    EXPECT_EQ(proposed, (std::vector<std::string>{"Ext - data.xlsx", "Ext - data (2).xlsx", "Ext - report.xlsx",
                                                  "Ext - notes.xlsx", "Ext - a_b.xlsx"}));
    // The run writes into an empty folder, so each written name must match the proposed one in the
    // same order.
    const OperationReport report = splitRows({in / "Ext.xlsx"}, out.path(), options, RunControl());
    std::vector<std::string> written;
    for (const OutputFile& file : report.outputs) written.push_back(file.url.filename().string());
    EXPECT_EQ(written, proposed);
}
