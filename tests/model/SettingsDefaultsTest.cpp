/*
 * Checks the settings records' default values and their equality. Each default-constructed record
 * is turned into a name-to-text map by describe, then compared with a literal table. A changed
 * default or a renamed field therefore shows up as a map difference tagged with the record's name.
 * The second test checks that operator== compares every field and treats sets by content, so
 * inserting an element already present changes nothing.
 */
#include "SettingsDescription.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using namespace Corvalen::Testing;

// Every field of every settings record at launch, as the tables of the tools' settings give them.
TEST(SettingsDefaults, EveryRecordStartsFromTheTable) {
    // Each entry pairs a record's name with its described defaults and the expected map. Strings
    // appear quoted because text wraps them in double quotes, empty optionals appear as none, and
    // sets appear in braces.
    const std::vector<std::pair<std::string, std::pair<Fields, Fields>>> records = {
        {"merge",
         {describe(MergeSettings{}),
          {{"mode", "workbook"},
           {"naming", "sheet"},
           {"workbookName", "\"Merged\""},
           {"includeHidden", "false"},
           {"autoHeader", "true"},
           {"headerRow", "1"},
           {"addSourceFile", "true"},
           {"addSourceSheet", "true"},
           {"sourceColumnsFirst", "false"},
           {"freezeHeader", "true"},
           {"stackName", "\"Stacked\""},
           {"stackSheetName", "\"Stacked\""},
           {"stackIncludeHidden", "false"},
           {"excluded", "{}"}}}},
        {"clean",
         {describe(CleanSettings{}),
          {{"trim", "true"},
           {"collapse", "true"},
           {"textNumbers", "false"},
           {"longDigits", "false"},
           {"decimalMark", "auto"},
           {"dates", "false"},
           {"dateFormat", "\"yyyy-mm-dd\""},
           {"dateOrder", "auto"},
           {"unmerge", "false"},
           {"fillDown", "{}"},
           {"duplicates", "false"},
           {"duplicateColumns", "{}"},
           {"caseSensitive", "false"},
           {"emptyRows", "false"},
           {"emptyColumns", "false"},
           {"headerRows", "1"},
           {"excludedSheets", "{}"}}}},
        {"split",
         {describe(SplitSettings{}),
          {{"mode", "bySheet"},
           {"sheet", "none"},
           {"column", "0"},
           {"rowsPerFile", "1000"},
           {"headerRows", "1"},
           {"maxGroups", "500"}}}},
        {"compare",
         {describe(CompareSettings{}),
          {{"sameNames", "true"},
           {"sheetA", "none"},
           {"sheetB", "none"},
           {"keys", "{}"},
           {"headerRows", "1"},
           {"compareFormulas", "false"},
           {"ignoreCase", "false"},
           {"ignoreWhitespace", "false"},
           {"tolerance", "\"0\""},
           {"outputName", "\"Comparison\""}}}},
        {"find",
         {describe(FindSettings{}),
          {{"find", "\"\""},
           {"replace", "\"\""},
           {"matchCase", "false"},
           {"wholeCell", "false"},
           {"regex", "false"},
           {"inValues", "true"},
           {"inFormulas", "false"},
           {"includeNumbers", "false"},
           {"changeNames", "false"},
           {"excludedSheets", "{}"}}}},
        {"convert",
         {describe(ConvertSettings{}),
          {{"mode", "csvToXlsx"},
           {"inEncoding", "auto"},
           {"inDelimiter", "auto"},
           {"inferTypes", "true"},
           {"longDigits", "false"},
           {"decimal", "auto"},
           {"boldHeader", "true"},
           {"freezeHeader", "true"},
           {"autoFilter", "false"},
           {"oneWorkbook", "false"},
           {"workbookName", "\"Converted\""},
           {"outDelimiter", "comma"},
           {"outEncoding", "utf8BOM"},
           {"outDecimal", "auto"},
           {"windowsLineEndings", "true"},
           {"formulaGuard", "quote"},
           {"includeHidden", "false"},
           {"excludedSheets", "{}"}}}},
    };
    // Maps are compared whole and gtest prints both, so the streamed name tells which record
    // differs.
    for (const auto& [name, fields] : records) EXPECT_EQ(fields.first, fields.second) << name;
}

TEST(SettingsDefaults, EqualityIsFieldByFieldAndSetsByMembership) {
    CompareSettings compare;
    // The set holds 1 and 3 once each, so inserting 3 again leaves it unchanged.
    compare.keys = {3, 1};
    CompareSettings again = compare;
    again.keys.insert(3); // already there
    EXPECT_EQ(again, compare);
    // Changing this single optional field is enough to break equality.
    again.sheetB = "B";
    EXPECT_NE(again, compare);

    ConvertSettings convert;
    convert.excludedSheets.insert("Data");
    ConvertSettings reinserted = convert;
    reinserted.excludedSheets.insert("Data");
    EXPECT_EQ(reinserted, convert);
    // Shows that equality also reaches inEncoding, an EncodingChoice, and not only the sets and
    // plain fields.
    reinserted.inEncoding = EncodingChoice::of(TextEncoding::utf8);
    EXPECT_NE(reinserted, convert);
}
