// Styles parts: loading never fails other than with CorvalenError; a written book that loads
// again writes the same; every cell and differential format imports into another book within its
// bounds. Theme parts and tints never fail.

#include "base/CorvalenError.h"
#include "workbook/StyleBook.h"
#include "workbook/StyleMap.h"
#include "workbook/StyleMerger.h"
#include "workbook/Theme.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Corvalen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view part(reinterpret_cast<const char*>(data), size);

    if (const std::optional<Theme> theme = Theme::read(part)) {
        for (const std::string& c : theme->colors) (void)Theme::tint(c, size % 7 / 3.0 - 1);
    }

    std::shared_ptr<StyleBook> source;
    try {
        Theme other;
        other.colors[3] = "123456";
        source = StyleBook::load(part, other, "f.xlsx: styles");
    } catch (const CorvalenError&) {
        return 0;
    }
    const std::string written = source->xml();
    // The parser takes names loosely (quotes, "<"), so a written book need not read back; when it
    // does, with a plain root, it writes the same again.
    try {
        const auto reloaded = StyleBook::load(written, Theme(), "again");
        if (source->root().name() == "styleSheet" && reloaded->xml() != written) std::abort();
    } catch (const CorvalenError&) {
    }
    (void)source->dateKinds();

    auto dest = StyleBook::load(std::nullopt, Theme(), "dest");
    StyleMerger merger(dest);
    StyleMap map(source, merger);
    const std::int64_t xfs = std::min<std::int64_t>(source->cellXfCount(), 300);
    for (std::int64_t i = -1; i <= xfs; ++i) {
        const std::int64_t mapped = map.xf(i);
        if (mapped < 0 || mapped >= dest->cellXfCount()) std::abort();
        (void)merger.derivedXf(mapped, std::string_view("0.0"), std::string_view("FFFF0000"), i % 2 == 0, true);
    }
    const std::int64_t dxfs = std::min<std::int64_t>(source->dxfCount(), 300);
    for (std::int64_t i = 0; i < dxfs; ++i)
        if (map.dxf(i) >= dest->dxfCount()) std::abort();
    if (const std::optional<XElement> tables = source->root().child("tableStyles"))
        for (const XElement& t : tables->children("tableStyle")) map.mergeTableStyles(t.attr("name").value_or(""));
    try {
        (void)StyleBook::load(dest->xml(), Theme(), "out");
    } catch (const CorvalenError&) {
    }
    return 0;
}
