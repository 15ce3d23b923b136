// Fuzzes the rewriters of the parts that travel with a sheet (drawings and their links, tables,
// comments, threaded comments and note drawings) on arbitrary part bytes under a small fixed grid.
// Checks: no crash; a part that parses is written back as XML that parses again; a part that is
// passed through comes back byte for byte; a note drawing splits into pieces that join back to
// its text and is written as UTF-8.

#include "output/CommentParts.h"
#include "output/DrawingParts.h"
#include "output/NoteDrawings.h"
#include "output/PartText.h"
#include "output/TableParts.h"
#include "package/XElement.h"
#include "platform/UnicodeText.h"
#include "base/CorvalenError.h"
#include "workbook/StyleMap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace Corvalen;
using namespace Corvalen::PartRewriters;

namespace {

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
}

// Names the element tree writes out unchanged; with other bytes they could read back differently.
bool plainNames(const XElement& e) {
    const auto plain = [](const std::string& name) { return name.find_first_of("\"'<>/=& \t\r\n") == std::string::npos; };
    if (!plain(e.name())) return false;
    for (const XAttr& a : e.attrs())
        if (!plain(a.name)) return false;
    for (const XElement& child : e.elements())
        if (!plainNames(child)) return false;
    return true;
}

// Whether the bytes parse into a tree that can be written and read again.
bool writable(std::string_view bytes) {
    try {
        return plainNames(XElement::parse(bytes, "fuzz"));
    } catch (const CorvalenError&) {
        return false;
    }
}

bool parses(std::string_view bytes) {
    try {
        XElement::parse(bytes, "fuzz");
        return true;
    } catch (const CorvalenError&) {
        return false;
    }
}

const GridMap& grid() {
    static const GridMap g{AxisMap::deleted({2, 5}), AxisMap::kept({1, 2, 4, 5, 6}, 1)};
    return g;
}

const FormulaContext& context() {
    static const FormulaContext c = [] {
        FormulaContext ctx;
        ctx.gridMaps[UnicodeText::caseInsensitiveKey("Sheet1")] = grid();
        ctx.renames[UnicodeText::caseInsensitiveKey("Other")] = "New name";
        ctx.droppedTables.insert(UnicodeText::caseInsensitiveKey("Gone"));
        return ctx;
    }();
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool wellFormed = parses(bytes);
    const bool rereadable = wellFormed && writable(bytes);

    // Drawings.
    check(rewriteDrawingPart(bytes, GridMap{}, {}, false, "drawing") == bytes, "drawing passed through");
    const std::string drawing = rewriteDrawingPart(bytes, grid(), {"rId1", "rId3"}, true, "drawing");
    check(wellFormed ? !rereadable || parses(drawing) : drawing == bytes, "drawing written back");
    if (rereadable) {
        XElement root = XElement::parse(bytes, "drawing");
        removeLinks(root, {"rId2", "rId4"});
        check(parses(PartText::partBytes(root)), "drawing without its links written back");
    }

    // Tables.
    static StyleMap styles(StyleBook::load(std::nullopt, Theme::builtIn(), "styles"));
    for (const GridMap& g : {GridMap{}, grid()}) {
        const std::optional<std::string> table =
            rewriteTablePart(bytes, 7, "Renamed", styles, context(), "Sheet1", g, "table");
        check(!table || !rereadable || parses(*table), "table written back");
        check(table || !wellFormed || !g.isIdentity(), "table kept under the identity grid");
    }

    // Comments, with the thread texts of the same bytes.
    NoteTexts overrides = threadedCommentTexts(bytes);
    check(overrides.empty() || wellFormed, "threads of a part that parses");
    const RewrittenComments same = rewriteCommentsPart(bytes, GridMap{}, "comments", {});
    check(same.bytes ? *same.bytes == bytes && wellFormed : !wellFormed, "comments passed through");
    overrides.emplace("A1", "note\x01<&>");
    const RewrittenComments moved = rewriteCommentsPart(bytes, grid(), "comments", overrides);
    check(moved.bytes.has_value() == wellFormed, "comments rewritten");
    if (moved.bytes && rereadable) check(parses(*moved.bytes), "comments written back");
    if (const auto source = CommentSource::init(bytes, "comments", {})) {
        const CommentSource::Written w = source->write(grid());
        check(w.notWritten >= source->unplaced && (!rereadable || parses(w.bytes)), "comment source written");
        check(source->write(grid()).bytes == w.bytes, "comment source unchanged by writing");
    }

    // Note drawings.
    const auto vml = VMLSource::init(bytes);
    check(vml != nullptr || !UnicodeText::isValidUTF8(bytes), "note drawing read");
    if (vml) {
        std::string joined;
        for (const VMLSource::Piece& piece : vml->pieces) joined.append(piece.pre).append(piece.shape);
        check(joined + std::string(vml->tail) == bytes, "pieces join back");
        check(vml->write(GridMap{}, 0, true) == bytes, "note drawing passed through");
        const std::string out = vml->write(grid(), 2, false);
        check(UnicodeText::isValidUTF8(out), "note drawing written as UTF-8");
        check(vml->write(grid(), 2, false) == out, "note drawing unchanged by writing");
    }
    return 0;
}
