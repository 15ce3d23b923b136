#include "workbook/NumFmt.h"

#include <gtest/gtest.h>

namespace NumFmt = Corvalen::NumFmt;
using Kind = Corvalen::NumFmt::DateKind;

namespace {

TEST(NumFmtTest, BuiltinIdsHaveTheirKinds) {
    for (std::int64_t id : {14, 15, 16, 17, 22, 27, 28, 29, 30, 31, 34, 35, 36, 50, 54, 58})
        EXPECT_EQ(NumFmt::builtinDateKind(id), Kind::date) << id;
    for (std::int64_t id : {18, 19, 20, 21, 45, 47}) EXPECT_EQ(NumFmt::builtinDateKind(id), Kind::time) << id;
    EXPECT_EQ(NumFmt::builtinDateKind(46), Kind::duration);
    for (std::int64_t id : {0, 1, 13, 23, 26, 32, 33, 37, 44, 48, 49, 59, 163, 164, -14})
        EXPECT_EQ(NumFmt::builtinDateKind(id), Kind::none) << id;
}

struct CodeCase {
    const char* code;
    Kind kind;
};

TEST(NumFmtTest, ClassifiesFormatCodes) {
    const CodeCase cases[] = {
        {"yyyy-mm-dd", Kind::date},
        {"d/m/yyyy h:mm", Kind::date}, // a date part wins
        {"h:mm AM/PM", Kind::time},
        {"hh:mm:ss", Kind::time},
        {"mm:ss", Kind::time},         // minutes before seconds
        {"m:ss.0", Kind::time},
        {"mmm", Kind::date},           // months
        {"mm", Kind::date},
        {"[h]:mm:ss", Kind::duration},
        {"[mm]:ss", Kind::duration},
        {"[ss]", Kind::duration},
        {"[hh]", Kind::duration},
        {"[hm]", Kind::none},          // mixed letters in brackets count for nothing
        {"[$-409]h:mm", Kind::time},
        {"[Red]0.00", Kind::none},
        {"#,##0", Kind::none},
        {"0\\d", Kind::none},          // an escaped d
        {"0_d", Kind::none},           // the character whose width the underscore reserves
        {"*d0", Kind::none},           // a fill character
        {"0 \"days\"", Kind::none},    // letters in quotes
        {"\"unclosed d", Kind::none},
        {"General", Kind::none},
        {"STANDARD", Kind::none},
        {"", Kind::none},
        {"@", Kind::none},
        {"AM/PM", Kind::none},
        {"a/p", Kind::none},
        {"s m", Kind::date},           // a lone m after seconds is a month
        {"h m", Kind::time},           // minutes after hours
        {"hh \"h\" mm", Kind::time},   // the quoted h is not the previous token
        {"m s", Kind::time},
        {"[h", Kind::duration},        // the section runs to the end of the code
        {"YYYY", Kind::date},
        {"0.00;[Red]-0.00;\"zero\"", Kind::none},
        {"h:mm;@", Kind::time},
        {"d\u0308", Kind::none},       // d with a combining mark is another character
        {"\u00e9 d", Kind::date},
    };
    for (const CodeCase& c : cases) EXPECT_EQ(NumFmt::dateKind(c.code), c.kind) << c.code;
}

TEST(NumFmtTest, BuiltinIdsByExactCode) {
    EXPECT_EQ(NumFmt::builtinId("General"), 0);
    EXPECT_EQ(NumFmt::builtinId("0"), 1);
    EXPECT_EQ(NumFmt::builtinId("0.00"), 2);
    EXPECT_EQ(NumFmt::builtinId("#,##0"), 3);
    EXPECT_EQ(NumFmt::builtinId("#,##0.00"), 4);
    EXPECT_EQ(NumFmt::builtinId("0%"), 9);
    EXPECT_EQ(NumFmt::builtinId("0.00%"), 10);
    EXPECT_EQ(NumFmt::builtinId("mm-dd-yy"), 14);
    EXPECT_EQ(NumFmt::builtinId("@"), 49);
    EXPECT_EQ(NumFmt::builtinId("general"), std::nullopt);
    EXPECT_EQ(NumFmt::builtinId("0.0"), std::nullopt);
    EXPECT_EQ(NumFmt::builtinId("yyyy-mm-dd"), std::nullopt);
}

} // namespace
