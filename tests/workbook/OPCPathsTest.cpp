/*
 * Checks the package path helpers: relsPath puts a part's relationships part in a _rels folder
 * beside it, resolve turns a relationship target into a part name against the part that holds it,
 * and relativePath does the reverse. The third test also checks that resolve undoes relativePath
 * for each case.
 */
#include "workbook/OPCPaths.h"

#include <gtest/gtest.h>

namespace OPC = Corvalen::OPC;

TEST(OPCPaths, RelationshipsPartSitsInARelsFolderBesideThePart) {
    // An empty part name stands for the package itself, so its relationships part sits in the root
    // _rels folder.
    EXPECT_EQ(OPC::relsPath(""), "_rels/.rels");
    EXPECT_EQ(OPC::relsPath("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
    EXPECT_EQ(OPC::relsPath("workbook.xml"), "_rels/workbook.xml.rels");
    EXPECT_EQ(OPC::relsPath("xl/worksheets/sheet1.xml"), "xl/worksheets/_rels/sheet1.xml.rels");
}

// The cases cover a leading slash (package-absolute), backslashes read as separators, "." segments
// dropped, doubled slashes collapsed and percent escapes kept. A ".." past the root stops at the
// root: three steps up from xl/worksheets reach the root, so "../../../a.xml" gives "a.xml".
TEST(OPCPaths, TargetsResolveAgainstTheHoldingPart) {
    struct Case {
        const char *target, *base, *part;
    } cases[] = {
        {"../drawings/drawing1.xml", "xl/worksheets/sheet1.xml", "xl/drawings/drawing1.xml"},
        {"/xl/styles.xml", "xl/worksheets/sheet1.xml", "xl/styles.xml"},
        {"..\\media\\image1.png", "xl/worksheets/sheet1.xml", "xl/media/image1.png"},
        {"../../../a.xml", "xl/worksheets/sheet1.xml", "a.xml"},
        {"./b.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/b.xml"},
        {"xl/workbook.xml", "", "xl/workbook.xml"},
        {"worksheets//sheet1.xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml"},
        {"a%20b.xml", "xl/workbook.xml", "xl/a%20b.xml"}, // no percent-decoding
    };
    for (const auto& c : cases) EXPECT_EQ(OPC::resolve(c.target, c.base), c.part) << c.target << " from " << c.base;
}

TEST(OPCPaths, RelativeTargetsWalkUpOnlyAsFarAsNeeded) {
    struct Case {
        const char *target, *source, *relative;
    } cases[] = {
        {"xl/drawings/drawing1.xml", "xl/worksheets/sheet1.xml", "../drawings/drawing1.xml"},
        {"xl/worksheets/sheet2.xml", "xl/workbook.xml", "worksheets/sheet2.xml"},
        {"xl/worksheets/sheet2.xml", "xl/worksheets/sheet1.xml", "sheet2.xml"},
        {"xl/workbook.xml", "", "xl/workbook.xml"},
        // The target's file name is never taken as a common folder.
        {"xl/worksheets", "xl/worksheets/sheet1.xml", "../worksheets"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OPC::relativePath(c.target, c.source), c.relative) << c.target << " from " << c.source;
        // Each relative path must resolve back to the same target from the same source, so the two
        // functions stay inverse.
        EXPECT_EQ(OPC::resolve(OPC::relativePath(c.target, c.source), c.source), c.target);
    }
}
