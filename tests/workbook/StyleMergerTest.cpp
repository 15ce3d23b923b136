/*
 * Tests StyleMerger, which adds style elements to a destination StyleBook section by section and
 * returns their indices. Each test loads a book from a styleSheet fragment through mergeBook and
 * builds a merger over that same shared book. The merger's additions then show up directly in the
 * test's own counts and lookups. The tests check that intern reuses an equal entry before
 * appending one, and that numFmtId hands out custom ids. They also check that a full cellXfs
 * section falls back to similar entries and counts those fallbacks, and that derivedXf builds
 * variants of a base xf.
 */
#include "workbook/StyleMerger.h"

#include <gtest/gtest.h>

using Corvalen::StyleBook;
using Corvalen::StyleMerger;
using Corvalen::Theme;
using Corvalen::XAttr;
using Corvalen::XElement;
using Section = Corvalen::StyleBook::Section;

namespace {

// Wraps the fragment in a styleSheet root in the spreadsheet main namespace and loads it with the
// default Theme.
std::shared_ptr<StyleBook> mergeBook(const std::string& inner) {
    return StyleBook::load("<styleSheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>" + inner +
                               "</styleSheet>",
                           Theme(), "d");
}

XElement element(const std::string& xml) { return XElement::parse(xml, "t"); }

TEST(StyleMergerTest, EqualElementsAreOneEntry) {
    // Fonts 0 and 3 differ only in whitespace, so the book starts with four fonts, at indices 0 to
    // 3.
    auto dest = mergeBook("<fonts><font><b/><sz val='11'/></font><font><i/></font><font/>"
                     "<font>\n  <b/>  <sz val='11'/>\n</font></fonts>");
    StyleMerger m(dest);
    // The first of equal destination entries is the one used.
    EXPECT_EQ(m.intern(Section::fonts, element("<font><b/><sz val='11'/></font>")), 0);
    // Padding, an XML comment and a doubled space inside the tag still compare equal to entry 0.
    EXPECT_EQ(m.intern(Section::fonts, element("<font> <b/><!-- x --><sz  val='11'/> </font>")), 0);
    const std::int64_t added = m.intern(Section::fonts, element("<font><u/></font>"));
    // A font with no equal entry is appended after the four existing ones, so its index is the old
    // count, 4.
    EXPECT_EQ(added, 4);
    EXPECT_EQ(m.intern(Section::fonts, element("<font><u/></font>")), 4);
    // Four fonts plus one addition; the repeated intern on the line above appended nothing.
    EXPECT_EQ(dest->count(Section::fonts), 5);
    // Attribute order does not matter.
    const std::int64_t xf = m.intern(Section::cellXfs, element("<xf numFmtId='1' fontId='2'/>"));
    EXPECT_EQ(m.intern(Section::cellXfs, element("<xf fontId='2' numFmtId='1'/>")), xf);
}

TEST(StyleMergerTest, NumberFormatIdsCountUpFromTheLargestUsed) {
    StyleMerger fresh(mergeBook(""));
    // With no numFmts in the book, the first custom id is 164, and each new code takes the next
    // id.
    EXPECT_EQ(fresh.numFmtId("0.000"), 164);
    EXPECT_EQ(fresh.numFmtId("0.0000"), 165);
    EXPECT_EQ(fresh.numFmtId("0.000"), 164);
    EXPECT_EQ(fresh.numFmtId("0.00"), 166); // a built-in code still gets a custom id here
    // The new code is written into the book and can be read back by its id.
    EXPECT_EQ(fresh.dest().formatCode(165), "0.0000");

    auto dest = mergeBook("<numFmts><numFmt numFmtId='164' formatCode='a'/><numFmt numFmtId='170' formatCode='b'/>"
                     "<numFmt numFmtId='300'/></numFmts>");
    StyleMerger m(dest);
    // A code that already exists returns its own id and adds no entry.
    EXPECT_EQ(m.numFmtId("b"), 170);
    EXPECT_EQ(m.numFmtId("c"), 171); // 300 has no code and does not count
    // The appended numFmt carries numFmtId first and formatCode second.
    EXPECT_EQ(dest->elements(Section::numFmts).back().attrs(),
              (std::vector<XAttr>{{"numFmtId", "171"}, {"formatCode", "c"}}));
}

TEST(StyleMergerTest, NumberFormatIdsOutsideTheAttributeRangeDoNotMoveTheNextId) {
    // 4294967295 is the largest unsigned 32-bit value, 9999999999 is above it and -5 is below it,
    // so none of them raises the next id.
    StyleMerger high(mergeBook("<numFmts><numFmt numFmtId='4294967295' formatCode='a'/>"
                          "<numFmt numFmtId='9999999999' formatCode='b'/><numFmt numFmtId='-5' formatCode='c'/>"
                          "</numFmts>"));
    EXPECT_EQ(high.numFmtId("new"), 164);
    EXPECT_EQ(high.numFmtId("b"), 9999999999); // the file's own mapping still holds

    // The largest in-range id here is 4294967294, so the next id is 4294967295, which is the top
    // of the range.
    StyleMerger top(mergeBook("<numFmts><numFmt numFmtId='4294967294' formatCode='a'/>"
                         "<numFmt numFmtId='164' formatCode='b'/><numFmt numFmtId='165'/></numFmts>"));
    EXPECT_EQ(top.numFmtId("x"), 4294967295);
    // No id above the largest is handed out: the lowest free custom id follows.
    EXPECT_EQ(top.numFmtId("y"), 166);
    // 164 is taken and 165 is skipped even though it has no code, so after the top the ids run
    // 166, 167.
    EXPECT_EQ(top.numFmtId("z"), 167);
}

TEST(StyleMergerTest, FullCellXfsFallsBackToSimilarFormats) {
    std::string xfs;
    // Fills the section to exactly maxCellXfs. Entries 12, 40 and 41 are distinct markers, and
    // every other entry differs only by fillId.
    for (int i = 0; i < StyleMerger::maxCellXfs; ++i) {
        if (i == 12) xfs += "<xf numFmtId='7' fontId='3'/>";
        else if (i == 40) xfs += "<xf numFmtId='8' fontId='5'/>";
        else if (i == 41) xfs += "<xf numFmtId='9'/>";
        else xfs += "<xf numFmtId='1' fontId='1' fillId='" + std::to_string(i) + "'/>";
    }
    auto dest = mergeBook("<cellXfs>" + xfs + "</cellXfs>");
    StyleMerger m(dest);
    // No exact match exists and the section is full, so the entry that shares both numFmtId 7 and
    // fontId 3 is returned.
    EXPECT_EQ(m.intern(Section::cellXfs, element("<xf numFmtId='7' fontId='3' fillId='2'/>")), 12);
    EXPECT_EQ(m.intern(Section::cellXfs, element("<xf numFmtId='7' fontId='4'/>")), 12); // same number format
    EXPECT_EQ(m.intern(Section::cellXfs, element("<xf numFmtId='6' fontId='5'/>")), 40); // same font
    EXPECT_EQ(m.intern(Section::cellXfs, element("<xf numFmtId='9' fontId='0'/>")), 41); // absent font reads "0"
    // Neither numFmtId 6 nor fontId 6 occurs anywhere, so the fallback is entry 0.
    EXPECT_EQ(m.intern(Section::cellXfs, element("<xf numFmtId='6' fontId='6'/>")), 0);
    EXPECT_EQ(m.intern(Section::cellXfs, element("<xf numFmtId='6' fontId='6'/>")), 0);
    // Each of the six interns above fell back, and repeated identical calls are counted each time.
    EXPECT_EQ(m.formatsOverCap(), 6);
    // An equal existing entry is found and not counted.
    EXPECT_EQ(m.intern(Section::cellXfs, element("<xf fontId='5' numFmtId='8'/>")), 40);
    EXPECT_EQ(m.formatsOverCap(), 6);
    // Fallbacks never append, so the section stays at the cap.
    EXPECT_EQ(dest->cellXfCount(), StyleMerger::maxCellXfs);
    // Other sections have no cap.
    EXPECT_EQ(m.intern(Section::fonts, element("<font><i/></font>")), 1);
}

TEST(StyleMergerTest, DerivedFormats) {
    // xf 0 carries an extra prefixed attribute x:y, an alignment and a protection child, so the
    // test can see what a derived entry keeps.
    auto dest = mergeBook("<fonts><font><sz val='11'/></font><font><b/></font></fonts>"
                     "<cellXfs><xf numFmtId='0' fontId='0' fillId='0' borderId='0' xfId='0' x:y='1'>"
                     "<alignment horizontal='center'/><protection/></xf>"
                     "<xf numFmtId='0' fontId='1'/></cellXfs>");
    StyleMerger m(dest);
    // "0%" resolves to built-in id 9, so no numFmts entry is created.
    const std::int64_t percent = m.derivedXf(0, std::string_view("0%"), std::nullopt, false, false);
    EXPECT_EQ(dest->xf(percent)->attr("numFmtId"), "9");
    EXPECT_EQ(dest->xf(percent)->attr("applyNumberFormat"), "1");
    EXPECT_EQ(dest->count(Section::numFmts), 0);
    EXPECT_EQ(m.derivedXf(0, std::string_view("0%"), std::nullopt, false, false), percent);
    // Two original xfs plus the one percent variant; the repeated call reused it.
    EXPECT_EQ(dest->cellXfCount(), 3);

    const std::int64_t stamp = m.derivedXf(0, std::string_view("yyyy-mm-dd hh:mm:ss"), std::nullopt, false, false);
    // This code is not built in, so it gets the first custom id, 164.
    EXPECT_EQ(dest->xf(stamp)->attr("numFmtId"), "164");
    EXPECT_EQ(dest->formatCode(164), "yyyy-mm-dd hh:mm:ss");

    // Deriving with both a fill colour and bold creates fill 2 and font 2; font 2 is font 0 with b
    // added. Wrap replaces the alignment child with vertical top plus wrapText, and the apply
    // flags are appended after the existing attributes.
    const std::int64_t all = m.derivedXf(0, std::nullopt, std::string_view("FFFFEB9C"), true, true);
    const XElement xf = *dest->xf(all);
    EXPECT_EQ(xf.xmlData(), "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"2\" borderId=\"0\" xfId=\"0\" x:y=\"1\" "
                            "applyFill=\"1\" applyFont=\"1\" applyAlignment=\"1\"><alignment vertical=\"top\" "
                            "wrapText=\"1\"/><protection/></xf>");
    EXPECT_EQ(dest->element(Section::fills, 2)->xmlData(),
              "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFEB9C\"/><bgColor indexed=\"64\"/>"
              "</patternFill></fill>");
    EXPECT_EQ(dest->element(Section::fonts, 2)->xmlData(), "<font><b/><sz val=\"11\"/></font>");

    // A font that is already bold is interned unchanged.
    const std::int64_t bold = m.derivedXf(1, std::nullopt, std::nullopt, true, false);
    // Font 1 already has b, so the derived xf keeps fontId 1 instead of creating a new font.
    EXPECT_EQ(dest->xf(bold)->attr("fontId"), "1");
    // A base past the end starts from entry 0.
    const std::int64_t past = m.derivedXf(99, std::nullopt, std::nullopt, false, true);
    EXPECT_EQ(dest->xf(past)->attr("x:y"), "1");
    // The wrap alignment replaces the base alignment whole, so horizontal is gone.
    EXPECT_EQ(dest->xf(past)->child("alignment")->attr("horizontal"), std::nullopt);
}

} // namespace
