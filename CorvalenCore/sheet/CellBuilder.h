#pragma once

#include "package/XAttr.h"
#include "package/XEvent.h"
#include "package/Cell.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Corvalen {

// Builds one Cell from the events of a worksheet c element that the parser's fast
// path did not read whole. Made at the c start tag, fed every later event until
// feed answers true, then its `cell` is the finished cell. Ordinary cells allocate
// nothing here beyond the value text; only inline strings record their events.
class CellBuilder {
public:
    // One recorded event of an inline string (the parser's events only lend their texts).
    struct RecordedEvent {
        XEvent::Kind kind = XEvent::Kind::text;
        std::string name;
        std::vector<XAttr> attrs;
        std::string text; // raw, entities still encoded
    };

    // `row` and `col` are where the consumer expects the cell; they stand unless the element
    // has an r attribute in the form of a reference. A reference outside the sheet sets
    // `outsideGrid` and the cell takes that place (past the limits, one beyond them), never the
    // expected one, which belongs to the next cell.
    CellBuilder(std::span<const XAttr> attrs, std::int64_t row, std::int64_t col);
    CellBuilder(const CellBuilder&) = delete;
    CellBuilder& operator=(const CellBuilder&) = delete;

    // Takes one event after the c start tag; true exactly when it closed the c element.
    bool feed(const XEvent& event);

    Cell cell;
    bool outsideGrid = false; // consumers drop the cell and count it like a cell past the limits
    std::int64_t depth = 1;   // 1 inside c, 0 once c is closed
    std::optional<std::vector<XAttr>> fAttrs;
    std::string fText; // raw text of f
    bool inF = false;
    bool inV = false;
    std::string vText; // raw text of v
    std::optional<std::vector<RecordedEvent>> isEvents;
    std::int64_t isDepth = 0;

private:
    void finishFormula();
    void finishInlineString();
};

} // namespace Corvalen
