#include "text/CSVReader.h"

#include "workbook/CorvalenError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Corvalen::CorvalenError;
using Corvalen::CSVRecord;
using Records = std::vector<std::vector<std::string>>;

namespace {

Records readAll(std::string_view text, char delimiter = ',', std::size_t maxField = Corvalen::CSV::maxFieldBytes) {
    Records out;
    Corvalen::CSV::readRecords(text, static_cast<std::uint8_t>(delimiter), maxField, {},
                               [&](const CSVRecord& record) { out.push_back(record.toStrings()); });
    return out;
}

struct Case {
    const char* name;
    std::string text;
    char delimiter;
    Records expected;
};

} // namespace

TEST(CSVReader, SplitsRecordsAndFieldsAsTheFormatSays) {
    const std::vector<Case> cases = {
        {"empty text gives no record", "", ',', {}},
        {"one line with its end", "a,b,c\n", ',', {{"a", "b", "c"}}},
        {"one line without an end", "a,b,c", ',', {{"a", "b", "c"}}},
        {"LF separates", "a\nb", ',', {{"a"}, {"b"}}},
        {"CR alone separates", "a\rb", ',', {{"a"}, {"b"}}},
        {"CR LF is one record end", "a\r\nb\r\n", ',', {{"a"}, {"b"}}},
        {"LF CR is two record ends", "a\n\rb", ',', {{"a"}, {}, {"b"}}},
        {"a blank line is an empty record", "a\n\nb\n", ',', {{"a"}, {}, {"b"}}},
        {"a trailing line end adds nothing", "a\n", ',', {{"a"}}},
        {"two quotes are one empty field", "\"\"\n", ',', {{""}}},
        {"a lone delimiter gives two empty fields", ",\n", ',', {{"", ""}}},
        {"a trailing delimiter gives an empty last field", "a,\n", ',', {{"a", ""}}},
        {"quoted delimiter, CR LF and doubled quote", "\"x,\r\ny\"\"z\",w\n", ',', {{"x,\r\ny\"z", "w"}}},
        {"a quote inside an unquoted field is kept", "ab\"c\n", ',', {{"ab\"c"}}},
        {"text after a closing quote goes on unquoted", "\"ab\"c\n", ',', {{"abc"}}},
        {"quotes after a closing quote are ordinary", "\"ab\"\"c\"\n", ',', {{"ab\"c"}}},
        {"a closed quote then a literal quote", "\"ab\"c\"d,e\n", ',', {{"abc\"d", "e"}}},
        {"open quotes run to the end", "a,\"b\nc,d", ',', {{"a", "b\nc,d"}}},
        {"a quote standing last closes", "\"ab\"", ',', {{"ab"}}},
        {"a space before a quote makes it ordinary", " \"a\",b", ',', {{" \"a\"", "b"}}},
        {"ragged rows keep their widths", "a,b,c\nd\ne,f\n", ',', {{"a", "b", "c"}, {"d"}, {"e", "f"}}},
        {"semicolon delimiter leaves commas alone", "1,5;2,25\n", ';', {{"1,5", "2,25"}}},
        {"tab delimiter", "a\tb\n", '\t', {{"a", "b"}}},
        {"LF as the delimiter never ends a record", "a\nb\rc", '\n', {{"a", "b"}, {"c"}}},
        {"a quote as the delimiter opens quotes only at a field's start", "x\"y\"\"z", '"', {{"x", "y", "z"}}},
        {"ill-formed bytes become U+FFFD", "a\xC3(b,\xFF\n", ',', {{"a\xEF\xBF\xBD(b", "\xEF\xBF\xBD"}}},
        {"well-formed multibyte text is unchanged", "\xE2\x82\xAC,\xF0\x9F\x98\x80\n", ',', {{"\xE2\x82\xAC", "\xF0\x9F\x98\x80"}}},
        {"a long unquoted field crosses the fast scan", std::string(40, 'x') + "," + std::string(17, 'y'), ',',
         {{std::string(40, 'x'), std::string(17, 'y')}}},
    };
    for (const Case& c : cases) EXPECT_EQ(readAll(c.text, c.delimiter), c.expected) << c.name;
}

TEST(CSVReader, FieldLimitCountsBytesAfterUndoubling) {
    const std::size_t limit = 8;
    EXPECT_EQ(readAll("\"" + std::string(4, '"') + std::string(4, '"') + "\"", ',', limit),
              (Records{{std::string(4, '"')}}));
    EXPECT_EQ(readAll(std::string(8, 'a') + "\n", ',', limit), (Records{{std::string(8, 'a')}}));
    Records delivered;
    try {
        Corvalen::CSV::readRecords("ok\n" + std::string(9, 'a'), ',', limit, {},
                                   [&](const CSVRecord& r) { delivered.push_back(r.toStrings()); });
        FAIL() << "an overlong field was accepted";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.description(), "A field in this file is larger than 4 MB; the quotes may be unbalanced.");
    }
    EXPECT_EQ(delivered, (Records{{"ok"}}));
}

TEST(CSVReader, UnbalancedQuoteFailsOncePastFourMegabytes) {
    const std::string exact = "\"" + std::string(Corvalen::CSV::maxFieldBytes, 'q');
    const Records read = readAll(exact);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0][0].size(), Corvalen::CSV::maxFieldBytes);
    EXPECT_THROW(readAll(exact + "q"), CorvalenError);
}

TEST(CSVReader, KeepsAtMostSixteenThousandFieldsButCountsThemAll) {
    const std::string wide = std::string(20'000, ',') + "last\nnext";
    std::vector<std::size_t> stored, counted;
    std::string lastStored;
    Corvalen::CSV::readRecords(wide, ',', Corvalen::CSV::maxFieldBytes, {}, [&](const CSVRecord& r) {
        stored.push_back(r.size());
        counted.push_back(r.fieldCount());
        lastStored = std::string(r[r.size() - 1]);
    });
    EXPECT_EQ(stored, (std::vector<std::size_t>{16'384, 1}));
    EXPECT_EQ(lastStored, "next");
    EXPECT_EQ(counted, (std::vector<std::size_t>{20'001, 1}));
    EXPECT_EQ(lastStored, "next");
}

TEST(CSVReader, ANonEmptyFieldBeyondTheStoredOnesStillCounts) {
    std::vector<bool> content;
    Corvalen::CSV::readRecords(std::string(20'000, ',') + "far\n,,\n\"\"\n", ',', Corvalen::CSV::maxFieldBytes, {},
                               [&](const CSVRecord& r) { content.push_back(r.hasNonEmptyField()); });
    EXPECT_EQ(content, (std::vector<bool>{true, false, false}));
}

TEST(CSVReader, CountsRecordsFromTheFirstThatHoldsText) {
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"", 0},
        {"\n\n,,\n\"\"\n", 0},
        {"\n,\nhead,er\n\n1,2\n\n", 4},
        {"a", 1},
        {"\n" + std::string(20'000, ',') + "x\n\n", 2},
    };
    for (const auto& [text, count] : cases)
        EXPECT_EQ(Corvalen::CSV::countRecords(text, ',', Corvalen::CSV::maxFieldBytes, {}), count) << text;
}

TEST(CSVReader, PollsForCancellationEveryFourThousandNinetySixRecordEnds) {
    int asked = 0;
    const auto cancelled = [&] { ++asked; return true; };
    std::size_t delivered = 0;
    std::string lines;
    for (int i = 0; i < 4'095; ++i) lines += "x\n";
    Corvalen::CSV::readRecords(lines, ',', Corvalen::CSV::maxFieldBytes, cancelled,
                               [&](const CSVRecord&) { ++delivered; });
    EXPECT_EQ(delivered, 4'095u);
    EXPECT_EQ(asked, 0);

    lines += "x\n";
    delivered = 0;
    try {
        Corvalen::CSV::readRecords(lines + "more", ',', Corvalen::CSV::maxFieldBytes, cancelled,
                                   [&](const CSVRecord&) { ++delivered; });
        FAIL() << "cancellation was not noticed";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e, CorvalenError::cancelled());
    }
    EXPECT_EQ(delivered, 4'096u);
    EXPECT_EQ(asked, 1);
}

TEST(CSVReader, WhatTheConsumerThrowsStopsTheReading) {
    int calls = 0;
    EXPECT_THROW(Corvalen::CSV::readRecords("a\nb\nc\n", ',', 100, {},
                                            [&](const CSVRecord&) {
                                                if (++calls == 2) throw CorvalenError::cancelled();
                                            }),
                 CorvalenError);
    EXPECT_EQ(calls, 2);
}
