/*
 * Tests Theme: its built-in default, reading colours and fonts from a theme part, and lightness
 * tints on hex colours. It also covers argb lookup by index, the hue segments of hueToRGB, and
 * ensureScriptFonts, which fills in missing script font entries in a theme tree. themePart builds
 * a minimal theme document in the drawing namespace, with or without a prefix, around a given
 * colour scheme and font markup.
 */
#include "workbook/Theme.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using Corvalen::Theme;
using Corvalen::XElement;

namespace {

const char* const drawingNS = "http://schemas.openxmlformats.org/drawingml/2006/main";

// The prefix, minus its colon, becomes the namespace prefix: "a:" declares xmlns:a, and an empty
// prefix declares the default xmlns.
std::string themePart(const std::string& scheme, const std::string& fonts, const std::string& prefix = "a:") {
    const auto p = prefix;
    return "<" + p + "theme xmlns" + (p.empty() ? "" : ":" + p.substr(0, p.size() - 1)) + "='" + drawingNS + "'><" + p +
           "themeElements><" + p + "clrScheme name='x'>" + scheme + "</" + p + "clrScheme>" + fonts + "</" + p +
           "themeElements></" + p + "theme>";
}

TEST(ThemeTest, BuiltInThemeIsTheDefaultValue) {
    const Theme& t = Theme::builtIn();
    EXPECT_EQ(t, Theme());
    // Twelve colours, one per scheme slot, in reference order.
    ASSERT_EQ(t.colors.size(), 12u);
    EXPECT_EQ(t.colors[0], "FFFFFF");
    EXPECT_EQ(t.colors[1], "000000");
    EXPECT_EQ(t.colors[4], "4472C4");
    EXPECT_EQ(t.colors[11], "954F72");
    EXPECT_EQ(t.majorFont, "Calibri Light");
    EXPECT_EQ(t.minorFont, "Calibri");
}

TEST(ThemeTest, ReadsColoursInReferenceOrderAndFonts) {
    // Reference order swaps each dark/light pair: lt1, dk1, lt2, dk2, then accent1 to accent6,
    // hlink, folHlink. sysClr gives its lastClr, and srgbClr gives val or else lastClr. prstClr,
    // schemeClr, empty and absent slots all give 000000, and hex is upper-cased with no length
    // check ("abc" becomes "ABC").
    const std::string scheme = "<a:dk1><a:sysClr val='windowText' lastClr='000000'/></a:dk1>"
                               "<a:lt1><a:sysClr val='window' lastClr='fffffe'/></a:lt1>"
                               "<a:dk2><a:srgbClr val='1f497d'/></a:dk2>"
                               "<a:lt2><a:srgbClr val='EEECE1'/></a:lt2>"
                               "<a:accent1><a:prstClr val='red'/></a:accent1>"
                               "<a:accent2><a:schemeClr val='accent1'/></a:accent2>"
                               "<a:accent3><a:srgbClr lastClr='123456'/></a:accent3>"
                               "<a:accent4></a:accent4>"
                               "<a:hlink><a:srgbClr val='abc'/></a:hlink>";
    const std::string fonts = "<a:fontScheme name='f'><a:majorFont><a:latin typeface='Cambria'/></a:majorFont>"
                              "<a:minorFont><a:latin typeface=''/></a:minorFont></a:fontScheme>";
    const std::optional<Theme> t = Theme::read(themePart(scheme, fonts));
    ASSERT_TRUE(t);
    const std::vector<std::string> expected = {"FFFFFE", "000000", "EEECE1", "1F497D", "000000", "000000",
                                               "123456", "000000", "000000", "000000", "ABC",    "000000"};
    EXPECT_EQ(t->colors, expected);
    EXPECT_EQ(t->majorFont, "Cambria");
    EXPECT_EQ(t->minorFont, ""); // an empty typeface stays empty
}

TEST(ThemeTest, PrefixedAndUnprefixedPartsReadTheSame) {
    // Only dk1 and accent6 are set; every other slot reads as 000000.
    const auto scheme = [](const std::string& p) {
        return "<" + p + "dk1><" + p + "srgbClr val='102030'/></" + p + "dk1><" + p + "accent6><" + p +
               "srgbClr val='a0b0c0'/></" + p + "accent6>";
    };
    const std::optional<Theme> prefixed = Theme::read(themePart(scheme("a:"), ""));
    const std::optional<Theme> plain = Theme::read(themePart(scheme(""), "", ""));
    ASSERT_TRUE(prefixed && plain);
    EXPECT_EQ(*prefixed, *plain);
    // dk1 sits at index 1 in reference order, and accent6 is at index 9, upper-cased.
    EXPECT_EQ(prefixed->colors[1], "102030");
    EXPECT_EQ(prefixed->colors[9], "A0B0C0");
    // No fontScheme: Calibri for both fonts, not Calibri Light.
    EXPECT_EQ(prefixed->majorFont, "Calibri");
    EXPECT_EQ(prefixed->minorFont, "Calibri");
}

TEST(ThemeTest, UnreadablePartsGiveNothing) {
    EXPECT_FALSE(Theme::read("not xml"));
    // A truncated document does not parse, so no Theme is returned.
    EXPECT_FALSE(Theme::read("<a:theme xmlns:a='x'><a:themeElements>"));
    EXPECT_FALSE(Theme::read("<theme><fontScheme/></theme>")); // no clrScheme
    // The colour scheme may be the root itself.
    EXPECT_TRUE(Theme::read("<clrScheme/>"));
}

struct TintCase {
    std::string color;
    double tint;
    std::string expected;
};

TEST(ThemeTest, TintsLightness) {
    const double inf = std::numeric_limits<double>::infinity();
    // A positive tint moves lightness L toward 1 as L*(1-t)+t, and a negative one scales it as
    // L*(1+t). For example, FF0000 has L 0.5, and 0.5*0.5+0.5 gives 0.75, which is FF8080. For
    // grey 808080, L is about 0.502: with tint 0.4, 0.502*0.6+0.4 is 0.701, and 0.701*255 rounds
    // to 179, which is B3. Only six hex digits are converted; anything else is returned unchanged.
    const TintCase cases[] = {
        {"FF0000", 0.5, "FF8080"},
        {"000000", 0.25, "404040"},
        {"FFFFFF", -0.5, "808080"},
        {"808080", 0.4, "B3B3B3"},  // a grey stays grey
        {"808080", -0.4, "4D4D4D"},
        {"4472C4", 1, "FFFFFF"},
        {"4472C4", -1, "000000"},
        {"ff0000", 0.5, "FF8080"},  // lower-case input, upper-case output
        {"1F497D", -0.25, "17375E"},
        {"1F497D", 0, "1F497D"},    // no tint: unchanged
        {"abcdef", 0, "abcdef"},
        {"FFFFF", 0.5, "FFFFF"},    // not six characters
        {"FF000000", 0.5, "FF000000"},
        {"GG0000", 0.5, "GG0000"},  // not hexadecimal
        {"+FFFFF", 0.5, "+FFFFF"},
        {"FF0000", inf, "FF0000"},  // a non-finite tint leaves the colour alone
        {"FF0000", -inf, "FF0000"},
        {"FF0000", std::nan(""), "FF0000"},
    };
    // The streamed colour and tint label whichever row fails.
    for (const TintCase& c : cases)
        EXPECT_EQ(Theme::tint(c.color, c.tint), c.expected) << c.color << " @ " << c.tint;
}

TEST(ThemeTest, ARGBOfAnIndexOutsideTheListIsBlack) {
    const Theme& t = Theme::builtIn();
    // Index 12 is one past the twelve colours, so the result is opaque black.
    EXPECT_EQ(t.argb(12, 0), "FF000000");
    EXPECT_EQ(t.argb(-1, 0), "FF000000");
    // The tint is still applied to the black fallback: L 0 with tint 0.25 gives 404040.
    EXPECT_EQ(t.argb(-1, 0.25), "FF404040");
    EXPECT_EQ(t.argb(4, 0), "FF4472C4");
    EXPECT_EQ(t.argb(0, -0.5), "FF808080");
}

TEST(ThemeTest, HueToRGBFollowsTheSixSegments) {
    // Hue t selects a segment. Below 1/6 the result rises from p to q, up to 1/2 it holds at q, up
    // to 2/3 it falls back, and beyond that it is p. Values outside 0 to 1 are first wrapped by
    // one whole turn.
    EXPECT_DOUBLE_EQ(Theme::hueToRGB(0.2, 0.8, 0.1), 0.2 + 0.6 * 6 * 0.1);
    EXPECT_DOUBLE_EQ(Theme::hueToRGB(0.2, 0.8, 0.3), 0.8);
    EXPECT_DOUBLE_EQ(Theme::hueToRGB(0.2, 0.8, 0.6), 0.2 + 0.6 * (2.0 / 3 - 0.6) * 6);
    EXPECT_DOUBLE_EQ(Theme::hueToRGB(0.2, 0.8, 0.9), 0.2);
    EXPECT_NEAR(Theme::hueToRGB(0.2, 0.8, -0.9), 0.2 + 0.6 * 6 * 0.1, 1e-12); // wraps to 0.1
    EXPECT_DOUBLE_EQ(Theme::hueToRGB(0.2, 0.8, 1.3), 0.8);                    // wraps to 0.3
}

TEST(ThemeTest, EnsureScriptFontsAddsMissingScriptsInOrder) {
    // majorFont has latin and a Jpan script font but no ea or cs, and minorFont has ea and cs but
    // no latin.
    XElement root = XElement::parse(
        "<a:theme xmlns:a='x'><a:themeElements><a:fontScheme>"
        "<a:majorFont><a:latin typeface='L'/><a:font script='Jpan' typeface='J'/></a:majorFont>"
        "<a:minorFont>\n <a:ea typeface='E'/><a:cs typeface='C'/></a:minorFont>"
        "</a:fontScheme></a:themeElements></a:theme>",
        "theme");
    bool changed = false;
    Theme::ensureScriptFonts(root, changed);
    EXPECT_TRUE(changed);
    // Missing entries get an empty typeface. ea and cs go after latin and ahead of the script
    // fonts, and a missing latin becomes the first child, ahead of the existing whitespace.
    // Existing entries keep their order and the changed flag is set.
    EXPECT_EQ(root.xmlData(),
              "<a:theme xmlns:a=\"x\"><a:themeElements><a:fontScheme>"
              "<a:majorFont><a:latin typeface=\"L\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>"
              "<a:font script=\"Jpan\" typeface=\"J\"/></a:majorFont>"
              "<a:minorFont><a:latin typeface=\"\"/>\n <a:ea typeface=\"E\"/><a:cs typeface=\"C\"/></a:minorFont>"
              "</a:fontScheme></a:themeElements></a:theme>");
}

TEST(ThemeTest, EnsureScriptFontsLeavesCompleteFontsAlone) {
    // Unprefixed and in mixed order, both fonts already hold latin, ea and cs.
    const std::string text = "<theme><majorFont><latin typeface='a'/><ea typeface=''/><cs typeface=''/></majorFont>"
                             "<minorFont><cs typeface=''/><latin typeface='b'/><ea typeface=''/></minorFont></theme>";
    XElement root = XElement::parse(text, "theme");
    const std::string before = root.xmlData();
    bool changed = false;
    Theme::ensureScriptFonts(root, changed);
    // With nothing missing, the flag stays false and the serialised text is byte-for-byte the
    // same.
    EXPECT_FALSE(changed);
    EXPECT_EQ(root.xmlData(), before);
}

} // namespace
