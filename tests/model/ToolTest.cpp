/*
 * Tests the choice enums and helpers of Tool.h. It covers each case's raw name in array order and
 * exact parsing back, the tools' ordinal labels, and the byte of each delimiter choice. It also
 * covers the ten text encoding choices with their labels, ids, equality and hashes.
 * expectRawValues is shared by every enum array and checks both directions for each case.
 */
#include "model/Tool.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace Corvalen;

namespace {

template <class E, std::size_t N>
void expectRawValues(const std::array<E, N>& cases, const std::vector<std::string>& names) {
    // ASSERT stops the helper before names would be indexed past its end.
    ASSERT_EQ(cases.size(), names.size());
    for (std::size_t i = 0; i < N; ++i) {
        EXPECT_EQ(rawValue(cases[i]), names[i]);
        // This is the round trip: parsing a case's name must give back that very case.
        EXPECT_EQ(choiceFromRawValue(cases, names[i]), cases[i]) << names[i];
        // Only the exact, case-sensitive name.
        std::string capitalised = names[i];
        // Three near misses must not parse: the first letter upper-cased, the last letter dropped,
        // and a trailing space added. For merge these are Merge, merg and merge followed by a
        // space.
        capitalised[0] = static_cast<char>(std::toupper(capitalised[0]));
        EXPECT_FALSE(choiceFromRawValue(cases, capitalised)) << capitalised;
        EXPECT_FALSE(choiceFromRawValue(cases, names[i].substr(0, names[i].size() - 1)));
        EXPECT_FALSE(choiceFromRawValue(cases, names[i] + " "));
    }
    EXPECT_FALSE(choiceFromRawValue(cases, ""));
}

} // namespace

TEST(Tool, RawValuesInOrderAndExactParsing) {
    // Each list follows its array's order, so these calls also fix the order in which the enums
    // list their cases.
    expectRawValues(allTools, {"merge", "split", "compare", "clean", "findReplace", "convert"});
    expectRawValues(allMergeModes, {"workbook", "oneSheet"});
    expectRawValues(allSplitModes, {"bySheet", "byColumn", "everyRows"});
    expectRawValues(allConvertModes, {"csvToXlsx", "xlsxToCsv"});
    expectRawValues(allDelimiterChoices, {"auto", "comma", "semicolon", "tab", "pipe"});
    expectRawValues(allDecimalChoices, {"auto", "dot", "comma"});
    expectRawValues(allOutDecimalChoices, {"auto", "dot", "comma"});
}

TEST(Tool, OrdinalLabels) {
    std::vector<std::string> labels;
    // Labels count up from 1 in allTools order.
    for (Tool tool : allTools) labels.push_back(ordinalLabel(tool));
    EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
}

TEST(Tool, DelimiterBytes) {
    // The automatic choice has no byte; every other choice maps to one fixed byte.
    EXPECT_EQ(delimiterByte(DelimiterChoice::automatic), std::nullopt);
    EXPECT_EQ(delimiterByte(DelimiterChoice::comma), 0x2C);
    EXPECT_EQ(delimiterByte(DelimiterChoice::semicolon), 0x3B);
    EXPECT_EQ(delimiterByte(DelimiterChoice::tab), 0x09);
    EXPECT_EQ(delimiterByte(DelimiterChoice::pipe), 0x7C);
}

TEST(EncodingChoice, TheTenChoicesTheirLabelsAndIdentity) {
    const auto& choices = EncodingChoice::allChoices();
    ASSERT_EQ(choices.size(), 10u);
    // Two calls give the same address, so allChoices returns a reference to one stored list.
    EXPECT_EQ(&choices, &EncodingChoice::allChoices()); // built once
    std::vector<std::string> labels, ids;
    for (const auto& choice : choices) {
        labels.emplace_back(choice.label());
        ids.emplace_back(choice.id());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Detect", "UTF-8", "UTF-8 with BOM", "UTF-16 LE", "UTF-16 BE",
                                                "Windows-1252", "ISO Latin-1", "Mac Roman", "UTF-32 LE",
                                                "UTF-32 BE"}));
    EXPECT_EQ(ids, (std::vector<std::string>{"auto", "utf8", "utf8BOM", "utf16LE", "utf16BE", "windows1252",
                                             "isoLatin1", "macRoman", "utf32LE", "utf32BE"}));
    EXPECT_TRUE(choices[0].isAutomatic());
    EXPECT_EQ(choices[1], EncodingChoice::of(TextEncoding::utf8));
    EXPECT_EQ(choices[9], EncodingChoice::of(TextEncoding::utf32BE));

    EXPECT_NE(EncodingChoice::of(TextEncoding::utf8), EncodingChoice::automatic());
    EXPECT_NE(EncodingChoice::of(TextEncoding::utf8), EncodingChoice::of(TextEncoding::utf8BOM));
    EXPECT_EQ(EncodingChoice::automatic(), EncodingChoice::automatic());
    // Distinct hashes for all ten, equal hashes for equal choices.
    std::set<std::size_t> hashes;
    // Ten distinct hashes in a set mean no two choices collide; the check below shows that equal
    // choices hash alike.
    for (const auto& choice : choices) hashes.insert(choice.hash());
    EXPECT_EQ(hashes.size(), 10u);
    EXPECT_EQ(EncodingChoice::automatic().hash(), choices[0].hash());
}
