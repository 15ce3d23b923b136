/*
 * Checks the plain records of a comparison on their own: the defaults of CompareOptions, the text
 * form of each CellDifference kind, and equality of differences. It also checks how CompareResult
 * adds up its counters and how it writes its summary. No file is read. sheet() only builds a
 * SheetComparison with two names and its default counters.
 */
#include "tools/compare/CompareOptions.h"

#include <gtest/gtest.h>

using namespace Corvalen;

namespace {

SheetComparison sheet(std::string nameA, std::string nameB) {
    SheetComparison s;
    s.nameA = std::move(nameA);
    s.nameB = std::move(nameB);
    return s;
}

} // namespace

TEST(CompareRecords, OptionsStartAtTheirDefaults) {
    const CompareOptions options;
    EXPECT_FALSE(options.pairs.has_value());
    EXPECT_TRUE(options.keyColumns.empty());
    EXPECT_EQ(options.headerRows, 1);
    EXPECT_FALSE(options.compareFormulas);
    EXPECT_FALSE(options.ignoreCase);
    EXPECT_FALSE(options.ignoreWhitespace);
    // The default tolerance is 1e-9.
    EXPECT_EQ(options.tolerance, 0.000000001);
    EXPECT_EQ(options.outputName, "Comparison");
}

TEST(CompareRecords, KindsReadOnlyTheirExactTexts) {
    const std::vector<std::pair<std::string, std::optional<CellDifference::Kind>>> cases = {
        {"Value changed", CellDifference::Kind::valueChanged},
        {"Formula changed", CellDifference::Kind::formulaChanged},
        {"Type changed", CellDifference::Kind::typeChanged},
        {"Added", CellDifference::Kind::added},
        {"Removed", CellDifference::Kind::removed},
        {"value changed", std::nullopt},
        {"Value changed ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, kind] : cases) {
        // Only the exact texts parse: a change of case or a trailing space gives nullopt.
        EXPECT_EQ(cellDifferenceKindFromRawValue(text), kind) << text;
        if (kind) {
            // rawValue maps each kind back to the text it was read from.
            EXPECT_EQ(rawValue(*kind), text);
        }
    }
    // A kind hashes like its raw text.
    EXPECT_EQ(std::hash<CellDifference::Kind>{}(CellDifference::Kind::added), std::hash<std::string_view>{}("Added"));
}

TEST(CompareRecords, DifferencesDifferingOnlyInTheRowKeyAreNotEqual) {
    CellDifference a;
    a.sheet = "S";
    a.cell = "A1";
    CellDifference b = a;
    EXPECT_EQ(a, b);
    b.rowKey = "k";
    // The row key takes part in equality, so two differences at the same cell with different keys
    // are not equal.
    EXPECT_NE(a, b);
}

TEST(CompareRecords, TotalsAddEverySevenCountersButRepeatedKeys) {
    CompareResult empty;
    empty.fileA = "a.xlsx";
    empty.fileB = "b.xlsx";
    EXPECT_EQ(empty.differenceCount(), 0);
    // With no sheets, the summary is only its heading line.
    EXPECT_EQ(empty.summaryText(), "Compared a.xlsx with b.xlsx\n");

    CompareResult result = empty;
    SheetComparison first = sheet("S", "S");
    first.rowsOnlyInB = 2;
    first.formulaChanged = 1;
    SheetComparison repeats = sheet("R", "R");
    repeats.duplicateKeys = 3;
    // duplicateKeys alone does not make a sheet differ from the other.
    EXPECT_TRUE(repeats.isIdentical());
    SheetComparison all = sheet("A", "A");
    all.valueChanged = 1;
    all.typeChanged = 10;
    all.added = 100;
    all.removed = 1000;
    all.rowsOnlyInA = 10000;
    EXPECT_FALSE(all.isIdentical());
    result.sheets = {first, repeats, all};
    // first adds 2 + 1 = 3, and repeats adds nothing because repeated keys are not differences.
    // all adds 1 + 10 + 100 + 1000 + 10000 = 11111.
    EXPECT_EQ(result.differenceCount(), 3 + 11111);
}

TEST(CompareRecords, SummaryTextListsEveryPairAndTheUnpairedSheets) {
    CompareResult result;
    result.fileA = "old.xlsx";
    result.fileB = "new.xlsx";
    SheetComparison one = sheet("Data", "data");
    one.valueChanged = 1;
    SheetComparison same = sheet("Same", "Same");
    same.duplicateKeys = 3;
    // Canonically equivalent names are one name.
    SheetComparison composed = sheet("Caf\xC3\xA9", "Cafe\xCC\x81");
    result.sheets = {one, same, composed};
    result.onlyInA = {"Old"};
    result.onlyInB = {"New", "Newer"};
    // Each unpaired sheet gets its own line, first-file sheets first, in list order.
    EXPECT_EQ(result.summaryText(),
              "Compared old.xlsx with new.xlsx\n"
              "  Data / data: 1 value changes, 0 formula changes, 0 type changes, 0 added, 0 removed, 0 rows only in "
              "the first, 0 rows only in the second\n"
              "  Same: identical\n"
              "  Caf\xC3\xA9: identical\n"
              "  sheet only in the first file: Old\n"
              "  sheet only in the second file: New\n"
              "  sheet only in the second file: Newer\n");
}
