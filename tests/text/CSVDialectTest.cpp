/*
 * Tests how CSV text is sized up before parsing. detectEncoding picks an encoding from marks,
 * NUL-byte patterns and UTF-8 well-formedness. parseSepLine recognises a leading "sep=" line.
 * detectDelimiter scores comma, semicolon, tab and pipe over the first records. resolveDialect
 * ties these together: it takes a caller's encoding or delimiter over detection, decodes the text,
 * strips the directive line, refuses text holding NUL characters, and reports whether the result
 * is known to be well-formed UTF-8. Each test is a table of named cases checked in a loop, so a
 * failure names its case.
 */
#include "text/CSVDialect.h"

#include "text/CSVEncoding.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Corvalen::CSVDialect;
using Corvalen::TextEncoding;
namespace CSV = Corvalen::CSV;

namespace {

using Corvalen::TestSupport::bytes;

// Widens each ASCII byte into a little-endian UTF-16 unit by putting a zero byte after it. No mark
// is written, so "ab" becomes the four bytes a, 0, b, 0.
std::string utf16LE(std::string_view ascii) {
    std::string out;
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

// Concatenates `count` copies of the line. A count of zero or less gives an empty string.
std::string lines(std::string_view line, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out.append(line);
    return out;
}

} // namespace

TEST(CSVDialect, DetectsTheEncodingOfEveryKindOfFile) {
    struct Case {
        const char* name;
        std::string data;
        TextEncoding encoding;
    };
    // The cases show the order in which marks are tried. FF FE 00 00 is taken as UTF-32 LE before
    // the shorter UTF-16 LE mark, but three bytes FF FE 00 are too short for it and stay UTF-16
    // LE. Without a mark, an odd byte count rules out UTF-16. The last case shows that the
    // well-formedness check covers the whole data, not only its first MiB.
    const std::vector<Case> cases = {
        {"empty data", "", TextEncoding::utf8},
        {"UTF-8 mark", "\xEF\xBB\xBF" "a", TextEncoding::utf8BOM},
        {"UTF-32 BE mark", bytes({0, 0, 0xFE, 0xFF}), TextEncoding::utf32BE},
        {"UTF-32 LE mark", bytes({0xFF, 0xFE, 0, 0, 'a', 0, 0, 0}), TextEncoding::utf32LE},
        {"three bytes FF FE 00 are UTF-16 LE", bytes({0xFF, 0xFE, 0}), TextEncoding::utf16LE},
        {"UTF-16 LE mark", bytes({0xFF, 0xFE, 'a', 0}), TextEncoding::utf16LE},
        {"UTF-16 BE mark alone", bytes({0xFE, 0xFF}), TextEncoding::utf16BE},
        {"UTF-16 LE without a mark", utf16LE("id,name\n1,x\n"), TextEncoding::utf16LE},
        {"UTF-16 BE without a mark", std::string(1, '\0') + utf16LE("id,name\n1,x\n").substr(0, 23), TextEncoding::utf16BE},
        {"a NUL character first is still UTF-16 LE", std::string(1, '\0') + utf16LE("abcdef").substr(1),
         TextEncoding::utf16LE},
        {"three bytes are never UTF-16", bytes({'a', 0, 'b'}), TextEncoding::utf8},
        {"ASCII", "a,b\n", TextEncoding::utf8},
        {"well-formed UTF-8", "K\xC3\xB6ln;\xE2\x82\xAC", TextEncoding::utf8},
        {"Windows-1252 bytes", "\x93quoted\x94;\x80", TextEncoding::windows1252},
        {"a fault far beyond the first MiB", std::string(1'100'000, 'a') + "\xC3" "b", TextEncoding::windows1252},
    };
    // Each case's name is streamed into the failure message.
    for (const Case& c : cases) EXPECT_EQ(CSV::detectEncoding(c.data), c.encoding) << c.name;
}

// Without a mark the wide encodings show in where their NUL bytes fall; characters such as
// U+4E00 put a NUL on the other side too, and must not turn the file into UTF-8 full of NULs.
TEST(CSVDialect, DetectsWideEncodingsWithoutAMarkFromTheirNULPattern) {
    const std::string cjk = "id,\xE4\xB8\x80\xE4\xB8\x8D\n1,\xE5\xB8\x80\xE4\xB8\x80\xE4\xB8\x8A\n2,\xE4\xB8\x80\n";
    const std::string ascii = lines("12,abc,3.5\n", 20);
    const std::string emoji = "a,\xF0\x9F\x98\x80\nb,\xE4\xB8\x80\n";
    const std::string mostlyCJK = lines("\xE5\xBC\xA0\xE4\xB8\x89,\xE5\x8C\x97\xE4\xBA\xAC\xE5\xB8\x82"
                                        "\xE6\x9C\x9D\xE9\x98\xB3\xE5\x8C\xBA\r\n", 10);
    // encode always writes a mark for these encodings: four bytes for UTF-32 and two for UTF-16.
    // Cutting it off leaves only the NUL pattern for detection to go on.
    const auto unmarked = [](const std::string& text, TextEncoding e) {
        const std::string marked = CSV::encode(text, e).bytes;
        const bool four = e == TextEncoding::utf32LE || e == TextEncoding::utf32BE;
        return marked.substr(four ? 4 : 2);
    };
    // Every text in all four wide encodings. The mixes put the CJK lines, whose code units hold
    // NULs on the unexpected side, at the start, at the end and throughout.
    for (const std::string& text : {cjk, ascii + cjk, cjk + ascii, emoji + ascii, mostlyCJK})
        for (const TextEncoding e :
             {TextEncoding::utf16LE, TextEncoding::utf16BE, TextEncoding::utf32LE, TextEncoding::utf32BE}) {
            const std::string data = unmarked(text, e);
            EXPECT_EQ(CSV::detectEncoding(data), e) << text << " in " << displayName(e);
            // With neither encoding nor delimiter given, resolveDialect must reach the same
            // encoding, accept the data and decode it back to exactly the original UTF-8.
            const CSV::ResolvedText resolved = CSV::resolveDialect(data, std::nullopt, std::nullopt);
            EXPECT_FALSE(resolved.rejected) << text << " in " << displayName(e);
            EXPECT_EQ(resolved.text, text) << displayName(e);
        }
}

// A NUL character is never cell text: bytes that decode to one are refused like bytes the
// decoder rejects, whichever encoding was detected or given.
TEST(CSVDialect, TextWithNULCharactersIsRefused) {
    struct Case {
        const char* name;
        std::string data;
        std::optional<TextEncoding> encoding;
        // `used` is the encoding the refused dialect still reports. It is the one given when there
        // is one, and otherwise the one detection chose.
        TextEncoding used;
    };
    // The first four cases show that NULs which fit no wide pattern leave detection at UTF-8. A
    // stray NUL therefore ends in a refusal rather than in some other encoding.
    const std::vector<Case> cases = {
        {"a stray NUL in UTF-8", std::string("a,b\n1,\0\n", 8), {}, TextEncoding::utf8},
        {"NULs that fit no wide encoding", lines(std::string("a\0\0b", 4), 4), {}, TextEncoding::utf8},
        {"three bytes with a NUL", std::string("a\0b", 3), {}, TextEncoding::utf8},
        {"one NUL in six bytes", std::string("ab\0cde", 6), {}, TextEncoding::utf8},
        {"UTF-16 read as UTF-8 by choice", utf16LE("a,b\n"), TextEncoding::utf8, TextEncoding::utf8},
        {"UTF-16 read as Windows-1252 by choice", utf16LE("a,b\n"), TextEncoding::windows1252,
         TextEncoding::windows1252},
        {"a NUL in Mac Roman", std::string("a\0", 2), TextEncoding::macRoman, TextEncoding::macRoman},
        {"a NUL character in UTF-16", std::string(1, '\0') + utf16LE("abcdef").substr(1), {}, TextEncoding::utf16LE},
        {"a NUL character in UTF-32", CSV::encode(std::string("a\0b", 3), TextEncoding::utf32BE).bytes, {},
         TextEncoding::utf32BE},
        {"a NUL beyond the first MiB", std::string(1'100'000, 'a') + '\0', {}, TextEncoding::utf8},
    };
    for (const Case& c : cases) {
        const CSV::ResolvedText resolved = CSV::resolveDialect(c.data, c.encoding, std::nullopt);
        // A refusal always comes with empty text, so a caller cannot fill cells from part of the
        // file.
        EXPECT_TRUE(resolved.rejected) << c.name;
        EXPECT_EQ(resolved.text, "") << c.name;
        EXPECT_EQ(resolved.dialect.encoding, c.used) << c.name;
    }
}

TEST(CSVDialect, RecognisesOnlyAnExactSepDirective) {
    struct Case {
        std::string text;
        std::optional<CSV::SepLine> sep;
    };
    // Only "sep=" in lower case with no spaces, followed by one character and then CRLF, LF or CR,
    // counts. A letter such as x is refused. The number is the length consumed, line end included:
    // 7 for "sep=;\r\n" and 6 when the line end is one byte. Without a line end there is no
    // directive.
    const std::vector<Case> cases = {
        {"sep=;\r\na;b", CSV::SepLine{';', 7}},
        {"sep=;\na;b", CSV::SepLine{';', 6}},
        {"sep=,\rx", CSV::SepLine{',', 6}},
        {"sep=\t\n", CSV::SepLine{'\t', 6}},
        {"sep=|\r", CSV::SepLine{'|', 6}},
        {"sep=;", std::nullopt},
        {"sep=x\n", std::nullopt},
        {"SEP=;\n", std::nullopt},
        {"sep =;\n", std::nullopt},
        {"sep=;;\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CSV::parseSepLine(c.text), c.sep) << c.text;
}

TEST(CSVDialect, ScoresTheFourDelimiterCandidates) {
    struct Case {
        const char* name;
        std::string text;
        char delimiter;
    };
    // With nothing to score (empty text, a single column), comma is the answer. Ties keep comma
    // ahead of semicolon and tab ahead of pipe. Records agreeing on a width outweigh one wider
    // record. Separators inside quotes do not count. A lone unfinished record is scored, but one
    // after complete records is not. Blank lines add nothing, and a bare CR ends a record.
    const std::vector<Case> cases = {
        {"empty text", "", ','},
        {"commas", lines("a,b,c\n", 10), ','},
        {"semicolons with decimal commas", "Name;Preis;Menge\nA;1,5;2\nB;2;3,25\n", ';'},
        {"tabs", lines("a\tb\n", 3), '\t'},
        {"pipes", lines("a|b|c|d\n", 3), '|'},
        {"a single column", lines("value\n", 5), ','},
        {"commas inside quotes do not count", lines("\"1,5\";x;y\n", 4), ';'},
        {"equal scores keep comma before semicolon", "a,b;c\n", ','},
        {"equal scores keep tab before pipe", "a\tb|c\n", '\t'},
        {"the share of agreeing records wins over width", "a;b\nc;d\ne,f,g,h\n", ';'},
        {"one unfinished line is still taken", "a;b;c", ';'},
        {"an unfinished line after complete ones is ignored", "a\nb\nc;d;e", ','},
        {"a blank line counts for nothing", "a;b\n\n\nc;d\n", ';'},
        {"CR line ends", "a|b\rc|d\r", '|'},
        {"a quote mid-field enters quotes", "a\"b;c\nd;e\"\nf;g\n", ';'},
    };
    for (const Case& c : cases) EXPECT_EQ(CSV::detectDelimiter(c.text), static_cast<std::uint8_t>(c.delimiter)) << c.name;
}

TEST(CSVDialect, DelimiterScanStopsAtFiftyRecordsAndTwoHundredFiftySixKiB) {
    // Fifty comma records, then many semicolon records: only the first fifty are looked at.
    EXPECT_EQ(CSV::detectDelimiter(lines("a,b\n", 50) + lines("a;b;c\n", 200)), ',');
    // Here only twenty comma records fall inside the first fifty. The thirty semicolon records
    // that follow them outnumber them.
    EXPECT_EQ(CSV::detectDelimiter(lines("a,b\n", 20) + lines("a;b;c\n", 200)), ';');
    // A first record longer than the scanned range is unfinished there.
    EXPECT_EQ(CSV::detectDelimiter(std::string(262'144, 'x') + ";y;z\n"), ',');
    // Here the semicolons fall inside the window. Because this unfinished record is the only one,
    // it is still scored.
    EXPECT_EQ(CSV::detectDelimiter("p;q;r;" + std::string(262'144, 'x') + "\n"), ';');
}

TEST(CSVDialect, WideRecordsScoreTheirWidthAsTwenty) {
    // 25 semicolon fields and 20 pipe fields tie at 20; the earlier candidate stays.
    std::string text;
    for (int i = 0; i < 3; ++i) text += std::string(24, ';') + std::string(19, '|') + "\n";
    EXPECT_EQ(CSV::detectDelimiter(text), ';');
    std::string tabs;
    // The same tie with the pipes placed first in the line: with both widths capped at 20, tab
    // still wins by candidate order.
    for (int i = 0; i < 3; ++i) tabs += std::string(19, '|') + std::string(24, '\t') + "\n";
    EXPECT_EQ(CSV::detectDelimiter(tabs), '\t');
}

TEST(CSVDialect, NamesDelimiters) {
    EXPECT_EQ(CSV::delimiterName('\t'), "tab");
    EXPECT_EQ(CSV::delimiterName(','), "comma");
    EXPECT_EQ(CSV::delimiterName(';'), "semicolon");
    EXPECT_EQ(CSV::delimiterName('|'), "pipe");
    // Any byte other than the four candidates is named "custom".
    EXPECT_EQ(CSV::delimiterName(':'), "custom");
}

TEST(CSVDialect, DetectsTheDialectOfWholeFiles) {
    // Empty data gives the defaults, comma and UTF-8. A UTF-16 BE file is decoded before its
    // delimiter is scored.
    EXPECT_EQ(CSV::detectDialect(""), (CSVDialect{',', TextEncoding::utf8}));
    EXPECT_EQ(CSV::detectDialect(CSV::encode("a;b\nc;d\n", TextEncoding::utf16BE).bytes),
              (CSVDialect{';', TextEncoding::utf16BE}));
    // The directive is not consulted here.
    EXPECT_EQ(CSV::detectDialect("sep=|\na;b\n"), (CSVDialect{';', TextEncoding::utf8}));
}

TEST(CSVDialect, ResolvesGivenDetectedAndDirectiveDelimiters) {
    struct Case {
        const char* name;
        std::string data;
        std::optional<TextEncoding> encoding;
        std::optional<std::uint8_t> delimiter;
        CSVDialect dialect;
        std::string text;
        bool sepLine;
    };
    // The directive line never reaches the returned text, and sepLine stays true even when a given
    // delimiter overrides it. The directive is found after a UTF-8 mark and inside decoded UTF-16.
    // A given utf8BOM drops the first three bytes even without a mark, which is why "abc,d\n"
    // leaves ",d\n".
    const std::vector<Case> cases = {
        {"detected", "a;b\n", {}, {}, {';', TextEncoding::utf8}, "a;b\n", false},
        {"directive names the delimiter", "sep=|\r\na;b|c\n", {}, {}, {'|', TextEncoding::utf8}, "a;b|c\n", true},
        {"a given delimiter wins, the directive still goes", "sep=|\na|b\n", {}, std::uint8_t{';'},
         {';', TextEncoding::utf8}, "a|b\n", true},
        {"directive after a UTF-8 mark", "\xEF\xBB\xBF" "sep=;\na,b\n", {}, {}, {';', TextEncoding::utf8BOM}, "a,b\n", true},
        {"directive in UTF-16", CSV::encode("sep=;\n1,5;2\n", TextEncoding::utf16LE).bytes, {}, {},
         {';', TextEncoding::utf16LE}, "1,5;2\n", true},
        {"a given encoding is used as it is", "\xEF\xBB\xBF" "a,b", TextEncoding::utf8BOM, {}, {',', TextEncoding::utf8BOM},
         "a,b", false},
        {"utf8BOM chosen for a file without a mark", "abc,d\n", TextEncoding::utf8BOM, {}, {',', TextEncoding::utf8BOM},
         ",d\n", false},
    };
    for (const Case& c : cases) {
        const CSV::ResolvedText resolved = CSV::resolveDialect(c.data, c.encoding, c.delimiter);
        EXPECT_EQ(resolved.dialect, c.dialect) << c.name;
        EXPECT_EQ(resolved.text, c.text) << c.name;
        EXPECT_EQ(resolved.sepLine, c.sepLine) << c.name;
        EXPECT_FALSE(resolved.rejected) << c.name;
    }
    // Three bytes cannot be UTF-16, so the given encoding refuses them. The dialect still reports
    // the default comma with UTF-16 LE.
    const CSV::ResolvedText odd = CSV::resolveDialect("abc", TextEncoding::utf16LE, std::nullopt);
    EXPECT_TRUE(odd.rejected);
    EXPECT_EQ(odd.text, "");
    EXPECT_EQ(odd.dialect, (CSVDialect{',', TextEncoding::utf16LE}));
}

// Readers skip their own UTF-8 checks only for text that detection checked or a decoder wrote.
TEST(CSVDialect, KnowsWhenTheTextIsWellFormed) {
    struct Case {
        const char* name;
        std::string data;
        std::optional<TextEncoding> encoding;
        bool validUTF8;
    };
    // Only detection or an actual decode sets validUTF8. Text the caller declared as UTF-8 stays
    // unchecked even when it is well-formed. So does UTF-8 behind a mark, and so do bytes the
    // decoder refused.
    const std::vector<Case> cases = {
        {"detected UTF-8", "caf\xC3\xA9,1\n", {}, true},
        {"ill-formed bytes detected as Windows-1252", "caf\xE9\xC3,1\n", {}, true},
        {"UTF-8 named by the caller", "caf\xC3,1\n", TextEncoding::utf8, false},
        {"UTF-8 named by the caller, well-formed", "caf\xC3\xA9,1\n", TextEncoding::utf8, false},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" "caf\xC3,1\n", {}, false},
        {"UTF-16 decoded", CSV::encode("caf\u00e9,1\n", TextEncoding::utf16LE).bytes, {}, true},
        {"Mac Roman decoded", "caf\x8E,1\n", TextEncoding::macRoman, true},
        {"refused by its decoder", "abc", TextEncoding::utf16LE, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSV::resolveDialect(c.data, c.encoding, std::nullopt).validUTF8, c.validUTF8) << c.name;
}
