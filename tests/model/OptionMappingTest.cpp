#include "SettingsDescription.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

// One case of a mapping: the options it gives, and the fields that must differ from the options
// of the default settings (which the first case of each mapping spells out in full).
struct MappingCase {
    std::string name;
    Fields actual;
    Fields expectedChanges;
};

void expectCases(const Fields& defaults, const std::vector<MappingCase>& cases) {
    for (const auto& c : cases) {
        Fields expected = defaults;
        for (const auto& [field, value] : c.expectedChanges) {
            ASSERT_TRUE(expected.count(field)) << c.name << ": no field " << field;
            expected[field] = value;
        }
        EXPECT_EQ(c.actual, expected) << c.name;
    }
}

template <class S> S with(std::function<void(S&)> change) {
    S settings;
    change(settings);
    return settings;
}

const std::set<std::string> allSheets = {"A", "B", "C"};

} // namespace

TEST(OptionMapping, ConvertCsvToXlsx) {
    const Fields defaults = {{"encoding", "none"},         {"delimiter", "none"},     {"inferTypes", "true"},
                             {"decimalComma", "none"},     {"boldHeader", "true"},    {"freezeHeader", "true"},
                             {"autoFilter", "false"},      {"longDigitsAsNumbers", "false"},
                             {"oneWorkbook", "false"},     {"outputName", "\"Converted\""}};
    auto map = [](std::function<void(ConvertSettings&)> change) {
        return describe(csvToXlsxOptions(with<ConvertSettings>(change)));
    };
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
    const Fields defaults = {{"formulaGuard", "quote"}, {"delimiter", "0x2c"},          {"encoding", "utf8BOM"},
                             {"lineEnding", "CRLF"},    {"includeHiddenSheets", "false"}, {"sheets", "none"},
                             {"decimalComma", "none"}};
    auto map = [](std::function<void(ConvertSettings&)> change) {
        return describe(xlsxToCsvOptions(with<ConvertSettings>(change), allSheets));
    };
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
