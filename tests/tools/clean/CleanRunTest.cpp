#include "tools/clean/CleanOptions.h"

#include "base/CorvalenError.h"
#include "support/WorkbookPackage.h"
#include "tools/clean/CleanBook.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

std::filesystem::path writeBook(const std::filesystem::path& path, const std::string& sheetData) {
    WorkbookPackage p = WorkbookPackage::minimal({"S1"});
    p.set("xl/worksheets/sheet1.xml",
          std::string("<worksheet xmlns=\"") + mainNS + "\"><sheetData>" + sheetData + "</sheetData></worksheet>");
    p.writeTo(path);
    return path;
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(CleanRun, NoInputsIsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    try {
        cleanWorkbooks({}, dir / "out", CleanOptions{}, RunControl{});
        FAIL() << "accepted";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.kind(), CorvalenError::Kind::invalidOptions);
        EXPECT_EQ(e.description(), "Add at least one workbook to clean.");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST(CleanRun, WorkbooksWithNothingToChangeAndUnreadableOnesAreSkipped) {
    TempDir dir;
    const auto tidy = writeBook(dir / "tidy.xlsx", row(1, {inlineCell("A1", "Head ")}) + row(2, {inlineCell("A2", "x")}));
    std::ofstream(dir / "broken.xlsx") << "PK but not really";
    const auto before = std::filesystem::last_write_time(tidy);
    CleanOptions elsewhere;
    elsewhere.sheets = std::set<std::string>{"Other"};
    for (const CleanOptions& options : {CleanOptions{}, elsewhere}) {
        const OperationReport report =
            cleanWorkbooks({tidy, dir / "broken.xlsx"}, dir / "out", options, RunControl{});
        EXPECT_TRUE(report.outputs.empty());
        EXPECT_EQ(report.summary, "");
        ASSERT_EQ(report.skippedInputs.size(), 2U);
        EXPECT_EQ(report.skippedInputs[0],
                  (OperationReport::SkippedInput{"tidy.xlsx", "nothing to change with these options"}));
        EXPECT_EQ(report.skippedInputs[1].file, "broken.xlsx");
        EXPECT_TRUE(report.stats.empty());
        EXPECT_TRUE(namesIn(dir / "out").empty()) << namesIn(dir / "out").at(0);
    }
    EXPECT_EQ(std::filesystem::last_write_time(tidy), before);
}

TEST(CleanRun, TheNotesOfSkippedWorkbooksStillReachTheReport) {
    TempDir dir;
    const auto codes = writeBook(dir / "codes.xlsx", row(1, {inlineCell("A1", "Code")}) +
                                                         row(2, {inlineCell("A2", "123456789012")}));
    CleanOptions o;
    o.textNumbersToNumbers = true;
    const OperationReport report = cleanWorkbooks({codes}, dir / "out", o, RunControl{});
    ASSERT_EQ(report.notes.size(), 1U);
    EXPECT_EQ(report.notes[0].file, "codes.xlsx");
    EXPECT_EQ(report.notes[0].sheet, std::optional<std::string>("S1"));
    EXPECT_TRUE(report.notes[0].message.starts_with("1 long digit code"));
}
