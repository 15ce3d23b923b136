/*
 * Loads a styles part whose fonts are written out of order, one with the name first and one with
 * bold first. It then checks that xml() rewrites every font child into schema order: b, sz, color,
 * name, family, scheme.
 */
#include "workbook/StyleBook.h"

#include <gtest/gtest.h>

namespace Corvalen {
namespace {

const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// openpyxl writes a font's name before its colour and size; the schema wants the sequence order.
TEST(StyleBookFontOrderTest, FontChildrenAreWrittenInSchemaOrder) {
    const auto book = StyleBook::load(
        "<styleSheet xmlns='" + ns +
            "'><fonts count='2'><font><name val='Calibri'/><family val='2'/><color theme='1'/><sz val='11'/>"
            "<scheme val='minor'/><b/></font><font><b/><sz val='10'/><name val='Arial'/></font></fonts>"
            "<dxfs count='1'><dxf><font><color rgb='FFFF0000'/><i/></font></dxf></dxfs></styleSheet>",
        Theme(), "book.xlsx: styles");
    const std::string xml = book->xml();
    EXPECT_NE(xml.find("<font><b/><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/>"
                       "<scheme val=\"minor\"/></font>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<font><b/><sz val=\"10\"/><name val=\"Arial\"/></font>"), std::string::npos) << xml;
    // Fonts inside a differential format are reordered too, so i moves ahead of color.
    EXPECT_NE(xml.find("<dxf><font><i/><color rgb=\"FFFF0000\"/></font></dxf>"), std::string::npos) << xml;
}

} // namespace
} // namespace Corvalen
