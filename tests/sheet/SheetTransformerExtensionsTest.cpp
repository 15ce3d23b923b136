/*
 * Checks how the sheet transformer keeps, rewrites or drops each ext element of a worksheet's
 * extension list. The outcome depends on the element's uri, the config, and whether its formulas
 * and relationship ids still resolve. The run helper puts the given elements in an extLst after
 * empty sheet data and returns only what was written after that, along with the dropped-feature
 * labels. The labels are held in a set, so several drops of one kind give a single label.
 */
#include "sheet/SheetTransformer.h"

#include "support/SheetTransformRun.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

// Uris are matched as written; the expectations below tie these to the slicer, timeline, extended
// conditional formatting and sparkline labels.
const std::string slicer = "{A8765BA9-456A-4dab-B4F3-ACF838C121DE}";
const std::string slicer2 = "{3A4CF648-6AED-40f4-86FF-DC5316D8AED3}";
const std::string timeline = "{7E03D99C-DC04-49d9-9315-930204A7B6E9}";
const std::string extendedCF = "{78C0D931-6437-4d4b-A34F-4E9C5DE2A777}";
const std::string sparklines = "{05C60535-1F16-4fd2-B633-F4F36F0B64E0}";

std::string ext(const std::string& uri, const std::string& inner = "<x/>") {
    return "<ext uri=\"" + uri + "\" xmlns:x14=\"urn:x14\">" + inner + "</ext>";
}

struct Result {
    std::string xml;
    std::set<std::string> features;
};

Result run(const std::string& extensions, const SheetTransformConfig& cfg) {
    const TransformOutput out = transform(sheetWithRows("", "<extLst>" + extensions + "</extLst>"), cfg);
    // Adding 12 skips the empty sheet data tag. The last 12 characters of the document are cut as
    // well, which leaves only the extLst output, or nothing.
    const auto begin = out.xml.find("<sheetData/>") + 12;
    return {out.xml.substr(begin, out.xml.size() - begin - 12), out.stats.droppedFeatures};
}

} // namespace

TEST(SheetTransformerExtensionsTest, SlicersAndTimelinesGoOnceEachUnlessTheWorkbookIsRewrittenInPlace) {
    const std::string list = ext(slicer) + ext(slicer2) + ext(timeline);
    const Result dropped = run(list, plain());
    EXPECT_EQ(dropped.xml, "");
    EXPECT_EQ(dropped.features, (std::set<std::string>{"slicers", "timelines"}));
    SheetTransformConfig inPlace = plain();
    inPlace.inPlace = true;
    // In place, the list comes back unchanged.
    EXPECT_EQ(run(list, inPlace).xml, "<extLst>" + list + "</extLst>");
}

TEST(SheetTransformerExtensionsTest, CellBoundExtensionsGoWhenCellsMoveOrWhenAllAreDropped) {
    // Only x14:f bodies are treated as formulas, so the unprefixed f keeps Data!A7.
    const std::string list = ext(extendedCF, "<x14:f>Data!A1</x14:f>") + ext("{unknown}", "<x14:f>Data!A7</x14:f><f>Data!A7</f>");
    SheetTransformConfig identity = plain();
    // The lower-case key still matches the source's Data, and the new name is written quoted.
    identity.formulaCtx.renames["data"] = "New";
    EXPECT_EQ(run(list, identity).xml, "<extLst>" + ext(extendedCF, "<x14:f>'New'!A1</x14:f>") +
                                           ext("{unknown}", "<x14:f>'New'!A7</x14:f><f>Data!A7</f>") + "</extLst>");

    SheetTransformConfig dropAll = identity;
    dropAll.dropAllExtensions = true;
    const Result all = run(list, dropAll);
    EXPECT_EQ(all.xml, "<extLst>" + ext("{unknown}", "<x14:f>'New'!A7</x14:f><f>Data!A7</f>") + "</extLst>");
    // The label speaks of moved cells even though only a sheet was renamed.
    EXPECT_EQ(all.features, (std::set<std::string>{"extended conditional formatting (data bars, icon sets) (cells moved)"}));

    SheetTransformConfig moved = plain();
    // Deleting rows 3 to 5 moves row 7 up three, to row 4.
    moved.grid.rows = AxisMap::deleted({3, 4, 5});
    moved.formulaCtx.gridMaps["sheet1"] = moved.grid;
    const Result sparks = run(ext(sparklines) + ext("{unknown}", "<x14:f>Sheet1!A7</x14:f>"), moved);
    // The formula is judged once, on its own text: A7 becomes A4, which is not itself a deleted row.
    EXPECT_EQ(sparks.xml, "<extLst>" + ext("{unknown}", "<x14:f>Sheet1!A4</x14:f>") + "</extLst>");
    EXPECT_EQ(sparks.features, (std::set<std::string>{"sparklines (cells moved)"}));
}

TEST(SheetTransformerExtensionsTest, ExtensionsPointingAtMissingContentAreDropped) {
    SheetTransformConfig cfg = plain();
    cfg.formulaCtx.unavailable.insert("gone");
    cfg.relMap = {{"rId1", std::nullopt}};
    // Ext {a} names the unavailable sheet and ext {b} an id mapped to nullopt, so both go. The
    // non-ext child is removed without a label, and the ext with no uri is kept.
    const Result r = run(ext("{a}", "<x14:f>Gone!A1</x14:f>") + ext("{b}", "<x14:item r:id=\"rId1\"/>") + ext("{c}") +
                             "<notAnExt/>" + "<ext><x14:f>1+1</x14:f></ext>",
                         cfg);
    EXPECT_EQ(r.xml, "<extLst>" + ext("{c}") + "<ext><x14:f>1+1</x14:f></ext></extLst>");
    EXPECT_EQ(r.features, (std::set<std::string>{"an extension whose parts could not be copied",
                                                 "extended conditional formatting or validation that points at content "
                                                 "that is not in the result"}));
    // When nothing survives, no empty extLst is written.
    EXPECT_EQ(run("<notAnExt/>", plain()).xml, "");
    EXPECT_EQ(run("", plain()).xml, "");
}
