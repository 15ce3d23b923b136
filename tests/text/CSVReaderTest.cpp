/*
 * Tests how the CSV reader splits text into records and fields, through readRecords and
 * countRecords. A small helper collects each delivered CSVRecord as strings, so most tests compare
 * whole tables. Other tests call readRecords directly to see which records reached the consumer
 * before an error. The cases cover line ends, quoting, the repair of ill-formed UTF-8 to U+FFFD,
 * the per-field byte limit and its message, and the cap on stored fields per record. They also
 * cover cancellation polling and fields that fall at any offset in the text.
 */
#include "text/CSVReader.h"

#include "base/CorvalenError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Corvalen::CorvalenError;
using Corvalen::CSVRecord;
using Records = std::vector<std::vector<std::string>>;

namespace {

// Collects every record readRecords delivers, in order, each turned into strings with toStrings;
// the empty braces pass no cancellation check. Casting the delimiter to uint8_t keeps a byte above
// 0x7F, such as '\xC3', at its byte value.
Records readAll(std::string_view text, char delimiter = ',', std::size_t maxField = Corvalen::CSV::maxFieldBytes) {
    Records out;
    Corvalen::CSV::readRecords(text, static_cast<std::uint8_t>(delimiter), maxField, {},
                               [&](const CSVRecord& record) { out.push_back(record.toStrings()); });
    return out;
}

// One table row: name labels a failing expectation, and each inner vector of expected is one
// record. An empty inner vector is a record with no fields, which is what a blank line reads as.
struct Case {
    const char* name;
    std::string text;
    char delimiter;
    Records expected;
};

} // namespace

// Some cases need a closer look. "LF CR" gives three records because the CR after the LF starts a
// record end of its own, while CR LF together ends one record. Text after a closing quote is
// joined to the field unquoted, and a space before a quote makes the whole field unquoted, so its
// quotes are kept as written.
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
    // Every case is checked even after one fails, and the streamed name identifies which case
    // failed.
    for (const Case& c : cases) EXPECT_EQ(readAll(c.text, c.delimiter), c.expected) << c.name;
}

// With a limit of 8, the quoted field here is ten bytes in the text: an opening quote, eight
// quotes and a closing quote. The eight quotes undouble to four, so the field's content is within
// the limit and it is accepted.
TEST(CSVReader, FieldLimitCountsBytesAfterUndoubling) {
    const std::size_t limit = 8;
    EXPECT_EQ(readAll("\"" + std::string(4, '"') + std::string(4, '"') + "\"", ',', limit),
              (Records{{std::string(4, '"')}}));
    // Exactly eight bytes is at the limit and is still accepted; only a ninth byte exceeds it.
    EXPECT_EQ(readAll(std::string(8, 'a') + "\n", ',', limit), (Records{{std::string(8, 'a')}}));
    Records delivered;
    try {
        // The record "ok" comes before the nine-byte field, so it is delivered before readRecords
        // throws.
        Corvalen::CSV::readRecords("ok\n" + std::string(9, 'a'), ',', limit, {},
                                   [&](const CSVRecord& r) { delivered.push_back(r.toStrings()); });
        // Reaching this line means readRecords returned without throwing.
        FAIL() << "an overlong field was accepted";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.description(), "A field in this file is larger than 8 bytes; the quotes may be unbalanced.");
    }
    EXPECT_EQ(delivered, (Records{{"ok"}}));
}

// The message names the limit in force, in the units the engine's own limit is named in.
TEST(CSVReader, AnOverlongFieldNamesTheLimitInForce) {
    // limit is the byte count passed in, and named is how the message must spell it. The expected
    // spellings use MB for 4 MB and 1,048,576 bytes, KB for 65,536 and 4,096 bytes, and plain
    // bytes for 5,000 and below, with "1 byte" in the singular.
    struct Case {
        std::size_t limit;
        const char* named;
    } cases[] = {
        {Corvalen::CSV::maxFieldBytes, "4 MB"}, {1'048'576, "1 MB"}, {65'536, "64 KB"},
        {4'096, "4 KB"}, {5'000, "5000 bytes"}, {8, "8 bytes"}, {1, "1 byte"},
    };
    for (const Case& c : cases)
        for (const std::string& text : {std::string(c.limit + 1, 'a'), "\"" + std::string(c.limit + 1, 'a')}) {
            try {
                readAll(text, ',', c.limit);
                ADD_FAILURE() << c.limit << ": an overlong field was accepted";
            } catch (const CorvalenError& e) {
                // The whole error is compared, so it must be a tooLarge error as well as carry the
                // right message.
                EXPECT_EQ(e, CorvalenError::tooLarge(std::string("A field in this file is larger than ") + c.named +
                                                     "; the quotes may be unbalanced."))
                    << c.limit;
            }
        }
}

TEST(CSVReader, UnbalancedQuoteFailsOncePastFourMegabytes) {
    // The opening quote is not counted, so the one field holds exactly maxFieldBytes bytes of
    // content and is accepted in full.
    const std::string exact = "\"" + std::string(Corvalen::CSV::maxFieldBytes, 'q');
    const Records read = readAll(exact);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0][0].size(), Corvalen::CSV::maxFieldBytes);
    // One more byte of content pushes the unclosed field past the limit.
    EXPECT_THROW(readAll(exact + "q"), CorvalenError);
}

TEST(CSVReader, KeepsAtMostSixteenThousandFieldsButCountsThemAll) {
    // The first record has 20,000 delimiters, so it has 20,001 fields, of which the last is
    // "last".
    const std::string wide = std::string(20'000, ',') + "last\nnext";
    std::vector<std::size_t> stored, counted;
    std::string lastStored;
    Corvalen::CSV::readRecords(wide, ',', Corvalen::CSV::maxFieldBytes, {}, [&](const CSVRecord& r) {
        stored.push_back(r.size());
        counted.push_back(r.fieldCount());
        // For the first record this reads stored field 16,384, which is one of the empty fields,
        // not "last"; after the second record it holds "next".
        lastStored = std::string(r[r.size() - 1]);
    });
    // Only the first 16,384 fields of the wide record are stored and indexable.
    EXPECT_EQ(stored, (std::vector<std::size_t>{16'384, 1}));
    EXPECT_EQ(lastStored, "next");
    // fieldCount still reports every field, including those beyond what is stored.
    EXPECT_EQ(counted, (std::vector<std::size_t>{20'001, 1}));
    EXPECT_EQ(lastStored, "next");
}

TEST(CSVReader, ANonEmptyFieldBeyondTheStoredOnesStillCounts) {
    std::vector<bool> content;
    // "far" lies beyond the stored fields and still makes the first record count as having
    // content. A row of bare delimiters and a row holding only two quotes both count as empty.
    Corvalen::CSV::readRecords(std::string(20'000, ',') + "far\n,,\n\"\"\n", ',', Corvalen::CSV::maxFieldBytes, {},
                               [&](const CSVRecord& r) { content.push_back(r.hasNonEmptyField()); });
    EXPECT_EQ(content, (std::vector<bool>{true, false, false}));
}

TEST(CSVReader, CountsRecordsFromTheFirstThatHoldsText) {
    // countRecords skips leading records that hold no text, then counts every record from the
    // first that does, including the blank ones after it. In the third case the count starts at
    // "head,er": "head,er", a blank line, "1,2" and the blank line after it make 4. In the last
    // case the wide record's text lies beyond its stored fields and still starts the count.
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

// The check runs once per 4,096 record ends. The 4,095 lines are read to the end without a single
// call. With 4,096 lines the check is asked once; because it answers true, readRecords throws the
// cancelled error after delivering those 4,096 records and before "more".
TEST(CSVReader, PollsForCancellationEveryFourThousandNinetySixRecordEnds) {
    int asked = 0;
    // The lambda counts its calls and always reports cancellation, so the first poll stops the
    // reading.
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
    // An exception thrown by the consumer passes out of readRecords, and the third record is never
    // delivered.
    EXPECT_THROW(Corvalen::CSV::readRecords("a\nb\nc\n", ',', 100, {},
                                            [&](const CSVRecord&) {
                                                if (++calls == 2) throw CorvalenError::cancelled();
                                            }),
                 CorvalenError);
    EXPECT_EQ(calls, 2);
}

TEST(CSVReader, FieldsReadTheSameWhereverTheyFallInTheText) {
    // Each field shape at every offset across the 64-byte scanning blocks and the text's end.
    const std::vector<std::pair<std::string, std::string>> shapes = {
        {"plain", "plain"},
        {"\"quoted, with comma\"", "quoted, with comma"},
        {"\"she said \"\"hi\"\"\"", "she said \"hi\""},
        {"\"ab\"cd", "abcd"},
        {"\"two\r\nlines\"", "two\r\nlines"},
        {"K\xC3\xB6ln", "K\xC3\xB6ln"},
        {"a\xC3(b", "a\xEF\xBF\xBD(b"},
        {"\"open \"\"to the end", "open \"to the end"},
    };
    for (const auto& [written, read] : shapes) {
        // The padding runs from 0 to 139 bytes and is followed by CR LF. The shape therefore
        // starts at every offset within and beyond the first two blocks, and the open-quote shape
        // also ends at the text's end.
        for (std::size_t pad = 0; pad < 140; ++pad) {
            const std::string lead(pad, 'p');
            // The shape with an unclosed quote runs to the end, so nothing may follow it; the
            // other shapes get an "x" field and a line end.
            const bool open = written.find("to the end") != std::string::npos;
            const std::string text = lead + "\r\n" + written + (open ? "" : ",x\n");
            // With no padding the first line is empty: an empty record.
            const std::vector<std::string> first = pad == 0 ? std::vector<std::string>{} : std::vector<std::string>{lead};
            const Records expected = open ? Records{first, {read}} : Records{first, {read, "x"}};
            EXPECT_EQ(readAll(text), expected) << written << " after " << pad << " bytes";
        }
    }
}

TEST(CSVReader, RepairsIllFormedBytesFarIntoWellFormedText) {
    // Well-formed text is checked by long stretches; a bad byte after one, or a field that
    // crosses from one into the next, is still repaired.
    const std::string longField(100'000, 'y');
    // A 100,000-byte field ending in a lone lead byte 0xC3 just before the delimiter; that byte
    // reads as one U+FFFD.
    std::string text = longField + "\xC3,ok\n";
    Records expected = {{longField + "\xEF\xBF\xBD", "ok"}};
    // 6,000 well-formed rows of two- and three-byte characters lie between the two damaged
    // stretches.
    for (int i = 0; i < 6000; ++i) {
        text += "K\xC3\xB6ln,\xE2\x82\xAC" + std::to_string(i) + "\n";
        expected.push_back({"K\xC3\xB6ln", "\xE2\x82\xAC" + std::to_string(i)});
    }
    // This adds a stray 0xFF at a field's start and a long field ending in a lone lead byte before
    // a line end. It also adds a quoted field holding a truncated three-byte sequence; each
    // damaged sequence becomes a single U+FFFD.
    text += "\xFF," + longField + "\xC3\n\"\xE2\x82\"\n";
    expected.push_back({"\xEF\xBF\xBD", longField + "\xEF\xBF\xBD"});
    expected.push_back({"\xEF\xBF\xBD"});
    EXPECT_EQ(readAll(text), expected);
}

TEST(CSVReader, ADelimiterOutsideASCIIStillRepairsEachField) {
    // 0xC3 as the delimiter cuts "\xC3\xB6" in two: each piece is then ill-formed on its own.
    EXPECT_EQ(readAll("K\xC3\xB6ln\n", '\xC3'), (Records{{"K", "\xEF\xBF\xBDln"}}));
}

TEST(CSVReader, RebuiltFieldsStayValidBesideViewsOfTheText) {
    // Views of the text and fields rebuilt in the record's buffer, mixed, past the point where
    // that buffer must grow.
    std::string text;
    std::vector<std::string> expected;
    // Fields cycle through three shapes. When i % 3 is 0 it is a quoted word followed by a doubled
    // quote, which must be rebuilt with a single quote. When it is 1 it is a quoted word with
    // unquoted text after it, which must also be rebuilt. Otherwise it is a bare word. Word
    // lengths cycle from 0 to 36, so empty words occur too.
    for (int i = 0; i < 200; ++i) {
        const std::string word(static_cast<std::size_t>(i % 37), static_cast<char>('a' + i % 26));
        text += (i % 3 == 0 ? "\"" + word + "\"\"\"" : i % 3 == 1 ? "\"" + word + "\"tail" : word) + ",";
        expected.push_back(i % 3 == 0 ? word + "\"" : i % 3 == 1 ? word + "tail" : word);
    }
    text += "end\n";
    expected.push_back("end");
    // All 201 fields form one record, since only the final "end" is followed by a line end.
    EXPECT_EQ(readAll(text), (Records{expected}));
}
