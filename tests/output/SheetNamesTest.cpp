/*
 * Checks two layers of sheet naming. sanitizedSheetName turns any proposed text into a valid sheet
 * name. OutputWorkbook::uniqueSheetName also sanitises, and in addition keeps each name distinct
 * from the names the same workbook has already handed out. Each suite is parameterised by rows
 * that hold a label, the input and the exact output. Beyond the exact match, every result is
 * checked again against the general rules, so a wrong expectation cannot hide a rule break.
 */
#include "output/OutputWorkbook.h"
#include "output/SheetNames.h"
#include "platform/UnicodeText.h"
#include "support/WorkbookPackage.h"
#include "workbook/StyleBook.h"
#include "workbook/Theme.h"

#include <gtest/gtest.h>

using namespace Corvalen;

namespace {

// One sanitisation row: what labels it in failure output and in test names, proposed is the input
// and expected is the exact result.
struct NameCase {
    const char* what;
    std::string proposed;
    std::string expected;
};

// Readable test names in CTest instead of the bytes of the record.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

// Runs of 29, 30 and 31 letters put the characters that follow right at the 31-unit limit. For
// example, a30 plus a four-byte UTF-8 character is 30 + 2 = 32 UTF-16 units, one too many, so the
// character is dropped whole.
const std::string a29(29, 'a');
const std::string a30(30, 'a');
const std::string a31(31, 'a');

class SanitizedSheetName : public ::testing::TestWithParam<NameCase> {};

// Each row checks equality with the expected name and also checks each rule on its own, so a row
// aimed at one rule still exercises all the others.
TEST_P(SanitizedSheetName, BecomesTheValidName) {
    const NameCase& c = GetParam();
    const std::string name = sanitizedSheetName(c.proposed);
    EXPECT_EQ(name, c.expected) << c.what;
    // Whatever came in, the result keeps every rule of a sheet name.
    EXPECT_LE(UnicodeText::utf16Length(name), 31u) << c.what;
    // Checked before the front and back characters are read below; the rows show that empty
    // results fall back to Sheet.
    EXPECT_FALSE(name.empty());
    // The seven characters a sheet name may not hold. Each is replaced by an underscore, as in the
    // all-seven row, where [a]*b\c becomes _a__b_c.
    EXPECT_EQ(name.find_first_of("[]:*?/\\"), std::string::npos);
    // Apostrophes and spaces are trimmed together at both ends until neither remains, so " ' x ' "
    // reduces to x, while the apostrophe inside Bob's stays.
    EXPECT_NE(name.front(), '\'');
    EXPECT_NE(name.back(), '\'');
    // Only the plain space is trimmed; the rows keep tabs and no-break spaces at the ends.
    EXPECT_NE(name.front(), ' ');
    EXPECT_NE(name.back(), ' ');
    // The name history is refused in any case, even when padded, and becomes History_. Longer
    // words such as Histories are left alone.
    EXPECT_NE(UnicodeText::lowercased(name), "history");
    // Cuts must fall on character boundaries, never inside a UTF-8 sequence.
    EXPECT_TRUE(UnicodeText::isValidUTF8(name));
}

// Lengths count UTF-16 units and cut only between whole grapheme clusters. For example, 32
// three-byte CJK characters (one unit each) keep 31. Each flag here is two four-byte characters,
// so four units: eight flags make 32 and seven (28) remain. An accented e at position 31 goes
// together with its mark. An a followed by 40 combining marks is one 41-unit cluster that cannot
// be cut, so nothing remains and Sheet is used. A space or apostrophe exposed by the cut is then
// trimmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizedSheetName,
    ::testing::Values(
        NameCase{"forbidden characters", "Q1:Q2/Q3?", "Q1_Q2_Q3_"},
        NameCase{"all seven", "[a]*b\\c", "_a__b_c"},
        NameCase{"wrapped in apostrophes", "'Quoted'", "Quoted"},
        NameCase{"apostrophes and spaces mixed", " ' x ' ", "x"},
        NameCase{"inner apostrophe kept", "Bob's", "Bob's"},
        NameCase{"three spaces", "   ", "Sheet"},
        NameCase{"only apostrophes", "''", "Sheet"},
        NameCase{"empty", "", "Sheet"},
        NameCase{"history in capitals", "HISTORY", "History_"},
        NameCase{"history padded", " history ", "History_"},
        NameCase{"history as part of a word", "Histories", "Histories"},
        NameCase{"other white space stays", "\ttab\t", "\ttab\t"},
        NameCase{"no-break space stays", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
        NameCase{"40 letters", std::string(40, 'b'), std::string(31, 'b')},
        NameCase{"31st character a space", a30 + " x", a30},
        NameCase{"cut exposing an apostrophe", a30 + "'xyz", a30},
        NameCase{"emoji at the limit goes whole", a30 + "\xF0\x9F\x98\x80", a30},
        NameCase{"emoji that fits stays", a29 + "\xF0\x9F\x98\x80", a29 + "\xF0\x9F\x98\x80"},
        NameCase{"emoji with skin tone is one character", a29 + "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", a29},
        NameCase{"combining accent stays with its letter", a30 + "e\xCC\x81", a30},
        NameCase{"eight flags keep seven",
                 "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"
                 "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"
                 "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
                 "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"
                 "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"
                 "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"},
        NameCase{"Japanese kept", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        NameCase{"32 CJK characters keep 31",
                 [] { std::string s; for (int i = 0; i < 32; ++i) s += "\xE8\xAA\x9E"; return s; }(),
                 [] { std::string s; for (int i = 0; i < 31; ++i) s += "\xE8\xAA\x9E"; return s; }()},
        NameCase{"one long cluster is dropped whole", "a" + [] { std::string s; for (int i = 0; i < 40; ++i) s += "\xCC\x81"; return s; }(), "Sheet"},
        NameCase{"a very long name", std::string(100000, 'z') + ":", std::string(31, 'z')}));

// Each row: the names wanted, in order, from one output workbook, and what they become.
struct UniqueCase {
    // Label shown in failure output and in test names.
    const char* what;
    // Requested one after another from one workbook; order matters, because each call sees every
    // earlier result as taken.
    std::vector<std::string> wanted;
    std::vector<std::string> expected;
};

void PrintTo(const UniqueCase& c, std::ostream* os) { *os << c.what; }

class UniqueSheetName : public ::testing::TestWithParam<UniqueCase> {};

// Besides the exact names, checks that no two results share a case-insensitive key, the comparison
// under which names count as taken.
TEST_P(UniqueSheetName, EveryNameIsValidAndUnique) {
    const UniqueCase& c = GetParam();
    // Directory for the output path; the archive is discarded at the end rather than finished.
    Testing::TempDir dir;
    // A style book built from no styles part and the built-in theme, as OutputWorkbook::init takes
    // one.
    const auto base = StyleBook::load(std::nullopt, Theme::builtIn(), "styles");
    auto workbook = OutputWorkbook::init(dir / "out.xlsx", *base, false, std::nullopt);
    std::vector<std::string> got;
    // Each call records its result in the workbook, so later iterations see it as taken.
    for (const std::string& w : c.wanted) got.push_back(workbook->uniqueSheetName(w));
    EXPECT_EQ(got, c.expected) << c.what;
    std::set<std::string> keys;
    for (const std::string& g : got) {
        EXPECT_LE(UnicodeText::utf16Length(g), 31u) << g;
        // insert reports false in .second when the key is already present, which means a duplicate
        // under the same key comparison that, per the rows, makes both Café spellings and both
        // ÄRGER spellings collide.
        EXPECT_TRUE(keys.insert(UnicodeText::caseInsensitiveKey(g)).second) << g;
    }
    workbook->zip().discard();
}

// Exactly at the limit, so any suffix forces a cut: " (2)" is four units and leaves 27 letters,
// while " (10)" is five and leaves 26.
const std::string w31 = "abcdefghijklmnopqrstuvwxyz01234"; // 31 characters

// Suffixes start at (2), count upward past taken names and keep the requested case, so data
// collides with Data and gets (4). A name that already carries a suffix occupies that slot, so the
// third X gets (3). Sanitising happens before comparing: a/b, a:b and 'a_b' all become a_b.
// History_ requested after history collides with the replacement name. Canonically equal spellings
// collide, but the second keeps its own bytes plus the suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueSheetName,
    ::testing::Values(
        UniqueCase{"same name, any case", {"Data", "Data", "Data", "data"}, {"Data", "Data (2)", "Data (3)", "data (4)"}},
        UniqueCase{"31 characters collide", {w31, w31}, {w31, w31.substr(0, 27) + " (2)"}},
        UniqueCase{"two-digit suffix",
                   std::vector<std::string>(10, w31),
                   {w31, w31.substr(0, 27) + " (2)", w31.substr(0, 27) + " (3)", w31.substr(0, 27) + " (4)",
                    w31.substr(0, 27) + " (5)", w31.substr(0, 27) + " (6)", w31.substr(0, 27) + " (7)",
                    w31.substr(0, 27) + " (8)", w31.substr(0, 27) + " (9)", w31.substr(0, 26) + " (10)"}},
        UniqueCase{"suffix never splits an emoji",
                   {a29 + "\xF0\x9F\x98\x80", a29 + "\xF0\x9F\x98\x80"},
                   {a29 + "\xF0\x9F\x98\x80", std::string(27, 'a') + " (2)"}},
        UniqueCase{"canonically equal names collide",
                   {"Caf\xC3\xA9", "Cafe\xCC\x81"},
                   {"Caf\xC3\xA9", "Cafe\xCC\x81 (2)"}},
        UniqueCase{"non-ASCII letters ignore case", {"\xC3\x84RGER", "\xC3\xA4rger"}, {"\xC3\x84RGER", "\xC3\xA4rger (2)"}},
        UniqueCase{"sanitised names collide", {"a/b", "a:b", "'a_b'"}, {"a_b", "a_b (2)", "a_b (3)"}},
        UniqueCase{"a taken suffixed name is skipped", {"X (2)", "X", "X"}, {"X (2)", "X", "X (3)"}},
        UniqueCase{"history and its replacement", {"history", "History_"}, {"History_", "History_ (2)"}},
        UniqueCase{"empty names", {"", " ", "Sheet"}, {"Sheet", "Sheet (2)", "Sheet (3)"}}));

} // namespace
