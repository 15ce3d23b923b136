/*
 * Checks how each tool's settings become the option structures handed to the engine, by comparing
 * their describe() output as Fields maps. Each test states the complete Fields of the default
 * settings. expectCases rebuilds every case's expected map from those defaults plus the few fields
 * the case should change, so a case lists only its differences. Settings come from with<S>, which
 * starts from default settings and applies one change. Sheet filters are resolved against
 * allSheets, and the cases show where the mapping clamps, trims, sorts or falls back on defaults.
 */
#include "SettingsDescription.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

// One case of a mapping: the options it gives, and the fields that must differ from the options
// of the default settings (which the first case of each mapping spells out in full).
struct MappingCase {
    // Shown in every failure message of the case.
    std::string name;
    // The describe() output of the settings under test.
    Fields actual;
    // Only the fields that differ from the defaults; an empty map means the defaults are expected.
    Fields expectedChanges;
};

void expectCases(const Fields& defaults, const std::vector<MappingCase>& cases) {
    for (const auto& c : cases) {
        Fields expected = defaults;
        for (const auto& [field, value] : c.expectedChanges) {
            // A field missing from the defaults fails the case instead of quietly adding a key.
            // ASSERT also returns from expectCases, so later cases go unchecked.
            ASSERT_TRUE(expected.count(field)) << c.name << ": no field " << field;
            expected[field] = value;
        }
        // The whole map is compared, so an extra or a missing key also fails.
        EXPECT_EQ(c.actual, expected) << c.name;
    }
}

// For example, with<CompareSettings>([](auto& s) { s.keys = {5}; }) gives default settings with
// only the keys changed.
template <class S> S with(std::function<void(S&)> change) {
    S settings;
    change(settings);
    return settings;
}

// The sheet names that filters are resolved against. Excluding B and X leaves {A,C}; X is not in
// the set and has no effect.
const std::set<std::string> allSheets = {"A", "B", "C"};

} // namespace

TEST(OptionMapping, ConvertCsvToXlsx) {
    // Automatic encoding, delimiter and decimal choices appear as "none". The output name is
    // quoted, as in "\"Converted\"".
    const Fields defaults = {{"encoding", "none"},         {"delimiter", "none"},     {"inferTypes", "true"},
                             {"decimalComma", "none"},     {"boldHeader", "true"},    {"freezeHeader", "true"},
                             {"autoFilter", "false"},      {"longDigitsAsNumbers", "false"},
                             {"oneWorkbook", "false"},     {"outputName", "\"Converted\""}};
    auto map = [](std::function<void(ConvertSettings&)> change) {
        return describe(csvToXlsxOptions(with<ConvertSettings>(change)));
    };
    // A fixed delimiter is written as a hexadecimal code, one for each choice. A name of only
    // spaces, or an empty name, falls back to "Converted". " Q1 " keeps its blanks, and a lone
    // line break is kept as given.
    expectCases(defaults, {
        {"defaults", describe(csvToXlsxOptions(ConvertSettings{})), {}},
        {"fixed encoding", map([](auto& s) { s.inEncoding = EncodingChoice::of(TextEncoding::windows1252); }),
         {{"encoding", "windows1252"}}},
        {"semicolon", map([](auto& s) { s.inDelimiter = DelimiterChoice::semicolon; }), {{"delimiter", "0x3b"}}},
        {"tab", map([](auto& s) { s.inDelimiter = DelimiterChoice::tab; }), {{"delimiter", "0x9"}}},
        {"pipe", map([](auto& s) { s.inDelimiter = DelimiterChoice::pipe; }), {{"delimiter", "0x7c"}}},
        {"comma", map([](auto& s) { s.inDelimiter = DelimiterChoice::comma; }), {{"delimiter", "0x2c"}}},
        {"decimal comma", map([](auto& s) { s.decimal = DecimalChoice::comma; }), {{"decimalComma", "true"}}},
        {"decimal dot", map([](auto& s) { s.decimal = DecimalChoice::dot; }), {{"decimalComma", "false"}}},
        {"flags", map([](auto& s) {
             // Flips every flag away from its default, so each of the six mapped fields must
             // change.
             s.inferTypes = false;
             s.longDigits = true;
             s.boldHeader = false;
             s.freezeHeader = false;
             s.autoFilter = true;
             s.oneWorkbook = true;
         }),
         {{"inferTypes", "false"}, {"longDigitsAsNumbers", "true"}, {"boldHeader", "false"},
          {"freezeHeader", "false"}, {"autoFilter", "true"}, {"oneWorkbook", "true"}}},
        {"blank name", map([](auto& s) { s.workbookName = "   "; }), {}},
        {"empty name", map([](auto& s) { s.workbookName = ""; }), {}},
        {"name with blanks", map([](auto& s) { s.workbookName = " Q1 "; }), {{"outputName", "\" Q1 \""}}},
        {"line break name", map([](auto& s) { s.workbookName = "\n"; }), {{"outputName", "\"\n\""}}},
        // Settings of the other direction change nothing here.
        {"other direction", map([](auto& s) {
             s.outDelimiter = DelimiterChoice::pipe;
             s.excludedSheets = {"A"};
             s.windowsLineEndings = false;
         }),
         {}},
    });
}

TEST(OptionMapping, ConvertXlsxToCsv) {
    // The defaults of the other direction: quoting as the formula guard, commas, UTF-8 with BOM
    // and CRLF, and no sheet filter while nothing is excluded.
    const Fields defaults = {{"formulaGuard", "quote"}, {"delimiter", "0x2c"},          {"encoding", "utf8BOM"},
                             {"lineEnding", "CRLF"},    {"includeHiddenSheets", "false"}, {"sheets", "none"},
                             {"decimalComma", "none"}};
    auto map = [](std::function<void(ConvertSettings&)> change) {
        return describe(xlsxToCsvOptions(with<ConvertSettings>(change), allSheets));
    };
    // An automatic output delimiter gives the same comma as the default. Excluding B and X from
    // allSheets gives "{A,C}".
    expectCases(defaults, {
        {"defaults", describe(xlsxToCsvOptions(ConvertSettings{}, allSheets)), {}},
        {"auto delimiter writes commas", map([](auto& s) { s.outDelimiter = DelimiterChoice::automatic; }), {}},
        {"semicolon", map([](auto& s) { s.outDelimiter = DelimiterChoice::semicolon; }), {{"delimiter", "0x3b"}}},
        {"tab", map([](auto& s) { s.outDelimiter = DelimiterChoice::tab; }), {{"delimiter", "0x9"}}},
        {"guard", map([](auto& s) { s.formulaGuard = CSVFormulaGuard::tab; }), {{"formulaGuard", "tab"}}},
        {"encoding", map([](auto& s) { s.outEncoding = TextEncoding::utf16LE; }), {{"encoding", "utf16LE"}}},
        {"line feed", map([](auto& s) { s.windowsLineEndings = false; }), {{"lineEnding", "LF"}}},
        {"hidden", map([](auto& s) { s.includeHidden = true; }), {{"includeHiddenSheets", "true"}}},
        {"excluded B and X", map([](auto& s) { s.excludedSheets = {"B", "X"}; }), {{"sheets", "{A,C}"}}},
        {"out decimal comma", map([](auto& s) { s.outDecimal = OutDecimalChoice::comma; }),
         {{"decimalComma", "true"}}},
        {"out decimal dot", map([](auto& s) { s.outDecimal = OutDecimalChoice::dot; }), {{"decimalComma", "false"}}},
        // Settings of the other direction change nothing here.
        {"other direction", map([](auto& s) {
             s.inDelimiter = DelimiterChoice::pipe;
             s.decimal = DecimalChoice::comma;
             s.workbookName = "X";
         }),
         {}},
    });
}

TEST(OptionMapping, MergeWorkbook) {
    // The include filter is written as its answers for (a.xlsx, S), (b.xlsx, S) and (a.xlsx, T).
    const Fields defaults = {{"naming", "sheet"}, {"outputName", "\"Merged\""},
                             {"includeHiddenSheets", "false"}, {"include", "none"}};
    // workbookOptions reads only the workbook mode's fields, so stackIncludeHidden has no effect
    // here.
    auto map = [](std::function<void(MergeSettings&)> change) {
        return describe(workbookOptions(with<MergeSettings>(change)));
    };
    // Excluding a.xlsx/S turns only the first of the three answers to 0, which gives "011". Blank
    // or empty names fall back to "Merged", while "\n" and " Q1 " are kept as given.
    expectCases(defaults, {
        {"defaults", describe(workbookOptions(MergeSettings{})), {}},
        {"naming", map([](auto& s) { s.naming = MergeWorkbookOptions::Naming::fileAndSheet; }),
         {{"naming", "fileAndSheet"}}},
        {"three spaces", map([](auto& s) { s.workbookName = "   "; }), {}},
        {"empty", map([](auto& s) { s.workbookName = ""; }), {}},
        {"line break", map([](auto& s) { s.workbookName = "\n"; }), {{"outputName", "\"\n\""}}},
        {"blanks around", map([](auto& s) { s.workbookName = " Q1 "; }), {{"outputName", "\" Q1 \""}}},
        {"hidden", map([](auto& s) { s.includeHidden = true; }), {{"includeHiddenSheets", "true"}}},
        {"stack's hidden does not count", map([](auto& s) { s.stackIncludeHidden = true; }), {}},
        {"excluded a/S", map([](auto& s) { s.excluded = {excludedSheetKey("a.xlsx", "S")}; }), {{"include", "011"}}},
    });
}

TEST(OptionMapping, MergeStack) {
    // With an automatic header the header row shows as "none". Source file and sheet columns are
    // added, not first, and there is no include filter.
    const Fields defaults = {{"headerRow", "none"},          {"addSourceFile", "true"},
                             {"addSourceSheet", "true"},     {"sourceColumnsFirst", "false"},
                             {"includeHiddenSheets", "false"}, {"freezeHeader", "true"},
                             {"outputName", "\"Stacked\""},  {"sheetName", "\"Stacked\""},
                             {"include", "none"}};
    auto map = [](std::function<void(MergeSettings&)> change) {
        // stackOptions reads the stack's own hidden flag and names, not those of the workbook
        // mode.
        return describe(stackOptions(with<MergeSettings>(change)));
    };
    // With autoHeader on, the number is ignored. With it off, a header row below 1 is raised to 1,
    // so 0 and -3 both give "1" while 4 stays "4". A tab as the name or an empty sheet name falls
    // back to "Stacked".
    expectCases(defaults, {
        {"defaults", describe(stackOptions(MergeSettings{})), {}},
        {"auto header ignores the number", map([](auto& s) { s.headerRow = -3; }), {}},
        {"header row 0", map([](auto& s) { s.autoHeader = false; s.headerRow = 0; }), {{"headerRow", "1"}}},
        {"header row -3", map([](auto& s) { s.autoHeader = false; s.headerRow = -3; }), {{"headerRow", "1"}}},
        {"header row 4", map([](auto& s) { s.autoHeader = false; s.headerRow = 4; }), {{"headerRow", "4"}}},
        {"flags", map([](auto& s) {
             s.addSourceFile = false;
             s.addSourceSheet = false;
             s.sourceColumnsFirst = true;
             s.freezeHeader = false;
         }),
         {{"addSourceFile", "false"}, {"addSourceSheet", "false"}, {"sourceColumnsFirst", "true"},
          {"freezeHeader", "false"}}},
        {"stack hidden", map([](auto& s) { s.stackIncludeHidden = true; }), {{"includeHiddenSheets", "true"}}},
        {"workbook hidden does not count", map([](auto& s) { s.includeHidden = true; }), {}},
        {"blank names", map([](auto& s) { s.stackName = "\t"; s.stackSheetName = ""; }), {}},
        {"names", map([](auto& s) { s.stackName = " All "; s.stackSheetName = "Rows"; }),
         {{"outputName", "\" All \""}, {"sheetName", "\"Rows\""}}},
        {"excluded a/S", map([](auto& s) { s.excluded = {excludedSheetKey("a.xlsx", "S")}; }), {{"include", "011"}}},
    });
}

TEST(OptionMapping, SplitRows) {
    // The every-rows defaults: 1000 rows per file, one header row, no sheet, "(blank)" as the
    // blank label and at most 500 groups.
    const Fields everyRowsDefaults = {{"options", "some"},      {"mode", "everyRows 1000"}, {"headerRows", "1"},
                                      {"sheet", "none"},        {"blankLabel", "\"(blank)\""},
                                      {"maxGroups", "500"}};
    auto map = [](std::function<void(SplitSettings&)> change) {
        return describe(rowsOptions(with<SplitSettings>(change)));
    };
    // Per sheet is the default mode and gives no row options at all.
    EXPECT_EQ(describe(rowsOptions(SplitSettings{})), (Fields{{"options", "none"}})); // per sheet
    // byColumn at the default column, like byColumn at column -1 below, gives no options either.
    EXPECT_EQ(map([](auto& s) { s.mode = SplitMode::byColumn; }), (Fields{{"options", "none"}}));
    EXPECT_EQ(map([](auto& s) { s.mode = SplitMode::byColumn; s.column = -1; }), (Fields{{"options", "none"}}));
    // Values below their minimum are raised: 0 rows per file and 0 max groups become 1, and -2
    // header rows become 0. byColumn with column 3 puts the column into the mode and quotes the
    // sheet.
    expectCases(everyRowsDefaults, {
        {"every rows", map([](auto& s) { s.mode = SplitMode::everyRows; }), {}},
        {"rows 0", map([](auto& s) { s.mode = SplitMode::everyRows; s.rowsPerFile = 0; }), {{"mode", "everyRows 1"}}},
        {"max groups 0", map([](auto& s) { s.mode = SplitMode::everyRows; s.maxGroups = 0; }), {{"maxGroups", "1"}}},
        {"header rows -2", map([](auto& s) { s.mode = SplitMode::everyRows; s.headerRows = -2; }),
         {{"headerRows", "0"}}},
        {"by column 3 on a sheet", map([](auto& s) {
             s.mode = SplitMode::byColumn;
             s.column = 3;
             s.sheet = "Data";
         }),
         {{"mode", "byColumn 3"}, {"sheet", "\"Data\""}}},
    });
}

TEST(OptionMapping, Compare) {
    // The defaults have no sheet pairs, no key columns, one header row, every flag off and a
    // tolerance of 0.
    const Fields defaults = {{"pairs", "none"},        {"keyColumns", "[]"},           {"headerRows", "1"},
                             {"compareFormulas", "false"}, {"ignoreCase", "false"}, {"ignoreWhitespace", "false"},
                             {"tolerance", "0"},       {"outputName", "\"Comparison\""}};
    auto map = [](std::function<void(CompareSettings&)> change) {
        return describe(compareOptions(with<CompareSettings>(change)));
    };
    // A pair needs sameNames off and both sheets named. Keys are sorted, so {5,1,3} gives
    // "[1,3,5]", and -1 header rows become 0. The tolerance accepts a decimal comma and
    // surrounding blanks, so "0,5" gives 0.5; a word, a negative, infinity, NaN or empty text
    // leave it at 0. A blank output name falls back to "Comparison".
    expectCases(defaults, {
        {"defaults replace the engine's 1e-9", describe(compareOptions(CompareSettings{})), {}},
        {"pair", map([](auto& s) { s.sameNames = false; s.sheetA = "A"; s.sheetB = "B"; }), {{"pairs", "(A,B)"}}},
        {"only sheet A", map([](auto& s) { s.sameNames = false; s.sheetA = "A"; }), {}},
        {"same names keeps none", map([](auto& s) { s.sheetA = "A"; s.sheetB = "B"; }), {}},
        {"keys", map([](auto& s) { s.keys = {5, 1, 3}; }), {{"keyColumns", "[1,3,5]"}}},
        {"header rows -1", map([](auto& s) { s.headerRows = -1; }), {{"headerRows", "0"}}},
        {"flags", map([](auto& s) { s.compareFormulas = s.ignoreCase = s.ignoreWhitespace = true; }),
         {{"compareFormulas", "true"}, {"ignoreCase", "true"}, {"ignoreWhitespace", "true"}}},
        {"0,5", map([](auto& s) { s.tolerance = "0,5"; }), {{"tolerance", "0.5"}}},
        {"blanks around", map([](auto& s) { s.tolerance = " 0.01 "; }), {{"tolerance", "0.01"}}},
        {"a word", map([](auto& s) { s.tolerance = "abc"; }), {}},
        {"negative", map([](auto& s) { s.tolerance = "-1"; }), {}},
        {"infinity", map([](auto& s) { s.tolerance = "inf"; }), {}},
        {"not a number", map([](auto& s) { s.tolerance = "nan"; }), {}},
        {"empty", map([](auto& s) { s.tolerance = ""; }), {}},
        {"blank name", map([](auto& s) { s.outputName = " "; }), {}},
        {"name", map([](auto& s) { s.outputName = "Diff"; }), {{"outputName", "\"Diff\""}}},
    });
}

TEST(OptionMapping, Clean) {
    // The defaults trim and collapse spaces, leave every other change off, and date with
    // "yyyy-mm-dd" while both order and decimal mark stay automatic.
    const Fields defaults = {{"trimSpaces", "true"},          {"collapseInnerSpaces", "true"},
                             {"textNumbersToNumbers", "false"}, {"decimalMark", "auto"},
                             {"standardiseDates", "false"},   {"dateFormat", "\"yyyy-mm-dd\""},
                             {"dateOrder", "auto"},           {"unmergeAndFill", "false"},
                             {"fillDownColumns", "[]"},       {"removeDuplicates", "false"},
                             {"duplicateColumns", "[]"},      {"caseSensitiveDuplicates", "false"},
                             {"removeEmptyRows", "false"},    {"removeEmptyColumns", "false"},
                             {"longDigitsAsNumbers", "false"}, {"headerRows", "1"},
                             {"sheets", "none"}};
    auto map = [](std::function<void(CleanSettings&)> change) {
        return describe(cleanOptions(with<CleanSettings>(change), allSheets));
    };
    // Column lists are sorted, so {4,2} gives "[2,4]". An empty date format falls back to
    // "yyyy-mm-dd", but a single space is kept. -2 header rows become 0, and excluding B and X
    // leaves {A,C}.
    expectCases(defaults, {
        {"defaults", describe(cleanOptions(CleanSettings{}, allSheets)), {}},
        {"every flag flipped", map([](auto& s) {
             // Every boolean setting is set to the opposite of its default.
             s.trim = false;
             s.collapse = false;
             s.textNumbers = true;
             s.dates = true;
             s.unmerge = true;
             s.duplicates = true;
             s.caseSensitive = true;
             s.emptyRows = true;
             s.emptyColumns = true;
             s.longDigits = true;
         }),
         {{"trimSpaces", "false"}, {"collapseInnerSpaces", "false"}, {"textNumbersToNumbers", "true"},
          {"standardiseDates", "true"}, {"unmergeAndFill", "true"}, {"removeDuplicates", "true"},
          {"caseSensitiveDuplicates", "true"}, {"removeEmptyRows", "true"}, {"removeEmptyColumns", "true"},
          {"longDigitsAsNumbers", "true"}}},
        {"choices", map([](auto& s) {
             // Each enum choice appears under its own name in the Fields.
             s.decimalMark = CleanOptions::DecimalMark::comma;
             s.dateOrder = CleanOptions::DateOrder::dayFirst;
         }),
         {{"decimalMark", "comma"}, {"dateOrder", "dayFirst"}}},
        {"empty date format", map([](auto& s) { s.dateFormat = ""; }), {}},
        {"one space kept", map([](auto& s) { s.dateFormat = " "; }), {{"dateFormat", "\" \""}}},
        {"format", map([](auto& s) { s.dateFormat = "dd.mm.yyyy"; }), {{"dateFormat", "\"dd.mm.yyyy\""}}},
        {"columns sorted", map([](auto& s) { s.fillDown = {4, 2}; s.duplicateColumns = {5, 1, 3}; }),
         {{"fillDownColumns", "[2,4]"}, {"duplicateColumns", "[1,3,5]"}}},
        {"header rows -2", map([](auto& s) { s.headerRows = -2; }), {{"headerRows", "0"}}},
        {"excluded B and X", map([](auto& s) { s.excludedSheets = {"B", "X"}; }), {{"sheets", "{A,C}"}}},
    });
}

TEST(OptionMapping, Find) {
    // Empty find and replace texts are still written, quoted as "\"\"".
    const Fields defaults = {{"find", "\"\""},         {"replace", "\"\""},        {"matchCase", "false"},
                             {"wholeCell", "false"},   {"regex", "false"},         {"inValues", "true"},
                             {"inFormulas", "false"},  {"includeNumbers", "false"}, {"changeNamesInFormulas", "false"},
                             {"sheets", "none"}};
    auto map = [](std::function<void(FindSettings&)> change) {
        return describe(findOptions(with<FindSettings>(change), allSheets));
    };
    // The find and replace texts are kept untrimmed, so " a " and a lone tab stay as typed, with
    // no blank fallback.
    expectCases(defaults, {
        {"defaults", describe(findOptions(FindSettings{}, allSheets)), {}},
        {"texts untrimmed", map([](auto& s) { s.find = " a "; s.replace = "\t"; }),
         {{"find", "\" a \""}, {"replace", "\"\t\""}}},
        {"flags", map([](auto& s) {
             // The chained assignment sets six flags to true, and inValues, on by default, is
             // turned off.
             s.matchCase = s.wholeCell = s.regex = s.inFormulas = s.includeNumbers = s.changeNames = true;
             s.inValues = false;
         }),
         {{"matchCase", "true"}, {"wholeCell", "true"}, {"regex", "true"}, {"inFormulas", "true"},
          {"includeNumbers", "true"}, {"changeNamesInFormulas", "true"}, {"inValues", "false"}}},
        {"excluded B and X", map([](auto& s) { s.excludedSheets = {"B", "X"}; }), {{"sheets", "{A,C}"}}},
    });
}
