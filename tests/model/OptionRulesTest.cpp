/*
 * Table-driven checks of option helpers: nameOrFallback swaps names made only of space separators
 * for the fallback, readTolerance reads a finite non-negative number in one of two trim modes,
 * sheetSubset turns the chosen sheets into the set left over, and sortedColumns orders column
 * numbers.
 */
#include "model/OptionRules.h"

#include <gtest/gtest.h>

using namespace Corvalen;

// Each pair is the typed name and the expected result; streaming the typed text into the failure
// names the case that broke.
TEST(OptionRules, BlankNamesTakeTheFallbackOthersPassAsTyped) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Merged"},
        {"   ", "Merged"},
        {"\t \t", "Merged"},
        {"\xC2\xA0\xE2\x80\x83", "Merged"},       // no-break space and em space are space separators
        {"\n", "\n"},                             // a line break is not trimmed
        {" \r\n ", " \r\n "},
        {" Q1 ", " Q1 "},                         // passed with its blanks
        {"Sales", "Sales"},
        {"\xFF", "\xFF"},                         // ill-formed bytes are not blanks
    };
    for (const auto& [typed, expected] : cases) EXPECT_EQ(nameOrFallback(typed, "Merged"), expected) << typed;
}

// Accepted texts take a comma or a point as the decimal mark, an exponent and a leading sign;
// negatives other than -0, infinities, NaN, overflow such as 1e999, grouping, hex, inner blanks,
// doubled signs, a leading line break and units all give nullopt.
TEST(OptionRules, ToleranceTexts) {
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"0", 0.0},         {"0,5", 0.5},         {" 0.25\t", 0.25},   {"\xC2\xA0" "2", 2.0},
        {" 1e3 ", 1000.0},  {"1E-2", 0.01},       {"+2", 2.0},         {"-0", 0.0},
        {".5", 0.5},        {"abc", std::nullopt}, {"-1", std::nullopt}, {"inf", std::nullopt},
        {"infinity", std::nullopt}, {"nan", std::nullopt}, {"", std::nullopt}, {"1e999", std::nullopt},
        {"1,000.5", std::nullopt},  {"0x10", std::nullopt}, {"1 2", std::nullopt}, {"+-1", std::nullopt},
        {"\n1", std::nullopt},      {"5 %", std::nullopt},
    };
    for (const auto& [typed, expected] : cases) EXPECT_EQ(readTolerance(typed), expected) << "\"" << typed << "\"";
    // The run blocker trims only spaces and tabs.
    EXPECT_EQ(readTolerance("\xC2\xA0" "2", ToleranceTrim::spacesAndTabs), std::nullopt);
    EXPECT_EQ(readTolerance(" 2\t", ToleranceTrim::spacesAndTabs), 2.0);
}

// An empty choice gives nullopt, not a set; otherwise the result is the sheets not chosen, names
// missing from the workbook (X) are ignored, and choosing every sheet gives an empty set.
TEST(OptionRules, SheetSubsetAndColumnOrder) {
    EXPECT_EQ(sheetSubset({}, {"A", "B", "C"}), std::nullopt);
    EXPECT_EQ(sheetSubset({"B", "X"}, {"A", "B", "C"}), (std::set<std::string>{"A", "C"}));
    EXPECT_EQ(sheetSubset({"A"}, {"A"}), std::set<std::string>{});
    // Columns come back ascending whatever order they were picked in.
    EXPECT_EQ(sortedColumns({5, 1, 3}), (std::vector<std::int64_t>{1, 3, 5}));
}
