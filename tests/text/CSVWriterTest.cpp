/*
 * Tests how the CSV writer quotes fields, through appendField and quoted, and checks that its
 * output reads back unchanged. The quoting tests compare exact output strings. The round-trip test
 * generates random records and writes them with each delimiter and line ending. It then encodes
 * and decodes the text with each text encoding and reads it back with readRecords.
 */
#include "text/CSVWriter.h"

#include "text/CSVEncoding.h"
#include "text/CSVReader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using Corvalen::TextEncoding;
namespace CSV = Corvalen::CSV;
using Records = std::vector<std::vector<std::string>>;

namespace {

// Starts the output with "<", so the expected strings show that appendField adds to existing
// output and leaves what is there in place; an empty field gives just "<".
std::string written(std::string_view field, char delimiter) {
    std::string out = "<";
    CSV::appendField(field, static_cast<std::uint8_t>(delimiter), out);
    return out;
}

} // namespace

// Per these cases, a field is quoted when it holds the delimiter, a quote, CR or LF, or starts or
// ends with a space. Inner spaces and other delimiters stay bare, and each quote is doubled, so a
// lone quote is written as four quote characters.
TEST(CSVWriter, QuotesOnlyTheFieldsThatNeedIt) {
    struct Case {
        std::string field;
        char delimiter;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"a,b", ',', "<\"a,b\""},
        {"say \"hi\"", ',', "<\"say \"\"hi\"\"\""},
        {" lead", ',', "<\" lead\""},
        {"trail ", ',', "<\"trail \""},
        {"in side", ',', "<in side"},
        {"", ',', "<"},
        {"a;b", ',', "<a;b"},
        {"a;b", ';', "<\"a;b\""},
        {"two\nlines", '\t', "<\"two\nlines\""},
        {"cr\rhere", '|', "<\"cr\rhere\""},
        {"a\tb", '\t', "<\"a\tb\""},
        {"K\xC3\xB6ln", ',', "<K\xC3\xB6ln"},
        {"\"", ',', "<\"\"\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(written(c.field, c.delimiter), c.out) << c.field;
}

// quoted returns the field as a new string, quoted or not by the same rules as appendField.
TEST(CSVWriter, QuotedTakesTheDelimiterAsACharacter) {
    EXPECT_EQ(CSV::quoted("a,b", ','), "\"a,b\"");
    EXPECT_EQ(CSV::quoted("plain", ','), "plain");
    EXPECT_EQ(CSV::quoted("x\"y", ';'), "\"x\"\"y\"");
    EXPECT_EQ(CSV::quoted(" x", ';'), "\" x\"");
    // Byte A7 as a delimiter is the character U+00A7, not a byte inside other characters.
    EXPECT_EQ(CSV::quoted("\xC2\xA7", static_cast<std::uint8_t>(0xA7)), "\"\xC2\xA7\"");
    EXPECT_EQ(CSV::quoted("\xC3\xA7", static_cast<std::uint8_t>(0xA7)), "\xC3\xA7");
}

// Any records the writer produces, in every delimiter, line ending and encoding offered, read back
// identical. (A record of one empty field is written as an empty line, so it comes back as an
// empty record: the format cannot tell the two apart, and the generator leaves it out.)
TEST(CSVWriter, WrittenRecordsReadBackIdentical) {
    // The pieces include delimiters, line ends, quotes, NUL, multibyte characters and "sep=;", so
    // the generated fields need quoting in many different ways.
    const std::vector<std::string> pieces = {
        "a", "Z", "0", " ", "\"", "\"\"", ",", ";", "\t", "|", "\r", "\n", "\r\n", std::string(1, '\0'),
        "\xC3\xA9", "\xC3\xBC", "\xE2\x82\xAC", "\xE2\x80\x9C", "\xCE\xA9", "\xF0\x9F\x98\x80", "\xED\x95\x9C", "sep=;",
    };
    // A fixed seed makes every run generate the same records.
    std::mt19937 random(20240611);
    for (TextEncoding encoding : Corvalen::allTextEncodings) {
        std::vector<std::string> alphabet;
        for (const std::string& piece : pieces) {
            const CSV::EncodedText e = CSV::encode(piece, encoding);
            // A piece joins the alphabet only if this encoding carries it without replacement and
            // decodes it back to the same UTF-8, so a failure points at the writer or the reader.
            if (e.replaced == 0 && CSV::decodeToUTF8(e.bytes, encoding) == piece) alphabet.push_back(piece);
        }
        // At least 16 pieces must survive in each encoding, which keeps the generated fields
        // varied.
        ASSERT_GE(alphabet.size(), 16u) << rawValue(encoding);
        for (char delimiter : {',', ';', '\t', '|'}) {
            for (std::string_view lineEnd : {"\r\n", "\n"}) {
                for (int round = 0; round < 60; ++round) {
                    // Each round makes 0 to 5 records of 0 to 4 fields, and each field is 0 to 5
                    // pieces long.
                    Records records(random() % 6);
                    for (auto& record : records) {
                        record.resize(random() % 5);
                        for (auto& field : record) {
                            const int length = static_cast<int>(random() % 6);
                            for (int i = 0; i < length; ++i) field += alphabet[random() % alphabet.size()];
                        }
                        if (record.size() == 1 && record[0].empty()) record[0] = "x";
                    }
                    std::string text;
                    for (const auto& record : records) {
                        for (std::size_t i = 0; i < record.size(); ++i) {
                            if (i > 0) text += delimiter;
                            CSV::appendField(record[i], static_cast<std::uint8_t>(delimiter), text);
                        }
                        text += lineEnd;
                    }
                    const CSV::EncodedText file = CSV::encode(text, encoding);
                    // The alphabet was filtered per encoding, so no character of the written text
                    // should need replacing.
                    ASSERT_EQ(file.replaced, 0u);
                    Records back;
                    CSV::readRecords(CSV::decodeToUTF8(file.bytes, encoding), static_cast<std::uint8_t>(delimiter),
                                     CSV::maxFieldBytes, {},
                                     [&](const Corvalen::CSVRecord& r) { back.push_back(r.toStrings()); });
                    ASSERT_EQ(back, records) << rawValue(encoding) << " delimiter " << int(delimiter);
                }
            }
        }
    }
}
