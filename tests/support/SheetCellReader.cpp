/*
 * Rebuilds worksheet cells from parser events as a reference for the sheet readers. The call
 * operator tracks element depth (worksheet 1, sheetData 2, row 3, c 4). A row start sets the
 * current row and resets the column, and a c start hands every following event, up to and
 * including the c's end, to a Builder. A ready-made cell event is counted and placed directly. The
 * Builder reads the c attributes, the f and v children and an inline is child into one Cell, and
 * place then fills in a position for cells that carry none.
 */
#include "SheetCellReader.h"

#include "package/XMLEscaping.h"
#include "platform/UnicodeText.h"
#include "sheet/A1.h"
#include "workbook/SharedStringEscapes.h"

#include <charconv>
#include <optional>

namespace Corvalen::TestSupport {

namespace {

// Used for attribute names: "x:r" gives "r", and a name without a colon is returned unchanged.
std::string_view afterFirstColon(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Used for element names, keeping only the part after the last colon.
std::string_view afterLastColon(std::string_view name) {
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Takes an optional leading plus, then decimal digits that must fill the whole text; empty,
// partial or out-of-int64 text gives 0. Only the low 32 bits are kept, so "-1" stays -1 and
// "4294967297" becomes 1.
std::int32_t styleOf(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

struct RecordedEvent {
    XEvent::Kind kind;
    std::string name;
    std::vector<XAttr> attrs;
    std::string text;
};

} // namespace

// The reading rules of the cell builder, written out plainly as a reference.
struct SheetCellReader::Builder {
    Cell cell;
    // Depth 1 is the c element itself, so its children start at 2 and the c's own end brings depth
    // to 0.
    int depth = 1;
    std::optional<std::vector<XAttr>> fAttrs;
    std::string fText, vText;
    bool inF = false, inV = false;
    // Present while inside an is child: every event under it, the is start and end included, is
    // recorded for finishInline, and isDepth counts the nesting inside it.
    std::optional<std::vector<RecordedEvent>> isEvents;
    int isDepth = 0;

    Builder(const XEvent& start, std::int64_t row, std::int64_t col)
        : cell(static_cast<std::int32_t>(row), static_cast<std::int32_t>(col)) {
        std::vector<XAttr> extra;
        for (const XAttr& a : start.attrs) {
            const std::string_view local = afterFirstColon(a.name);
            // Attribute names are compared without a prefix. An r that A1::parseCell rejects
            // leaves the position as constructed, and every attribute other than r, s and t is
            // kept, in order, as extra.
            if (local == "r") {
                if (const auto addr = A1::parseCell(a.value)) {
                    cell.rowS = static_cast<std::int32_t>(addr->row);
                    cell.colS = static_cast<std::int32_t>(addr->col);
                }
            } else if (local == "s") {
                cell.styleS = styleOf(a.value);
            } else if (local == "t") {
                cell.setTypeAttribute(a.value);
            } else {
                extra.push_back(a);
            }
        }
        cell.setExtra(std::move(extra));
    }

    bool feed(const XEvent& e) {
        switch (e.kind) {
        case XEvent::Kind::start:
            ++depth;
            if (isEvents) {
                ++isDepth;
                // Inside is, nested starts are only recorded; f and v are recognised only as
                // direct children of c.
                isEvents->push_back({e.kind, std::string(e.name), {e.attrs.begin(), e.attrs.end()}, {}});
            } else if (depth == 2) {
                const std::string_view local = afterLastColon(e.name);
                if (local == "f") {
                    fAttrs.emplace(e.attrs.begin(), e.attrs.end());
                    fText.clear();
                    inF = true;
                } else if (local == "v") {
                    inV = true;
                    vText.clear();
                } else if (local == "is") {
                    isEvents.emplace();
                    isEvents->push_back({e.kind, std::string(e.name), {e.attrs.begin(), e.attrs.end()}, {}});
                    isDepth = 1;
                }
            }
            break;
        case XEvent::Kind::text:
            // Text may arrive in several events, so the pieces are appended until the element
            // ends.
            if (isEvents) isEvents->push_back({e.kind, {}, {}, std::string(e.text)});
            else if (inF) fText += e.text;
            else if (inV) vText += e.text;
            break;
        case XEvent::Kind::end:
            --depth;
            if (isEvents) {
                isEvents->push_back({e.kind, std::string(e.name), {}, {}});
                if (--isDepth == 0) {
                    finishInline();
                    isEvents.reset();
                }
            } else if (depth == 1) {
                // Back at depth 1 means a direct child of c has just closed.
                const std::string_view local = afterLastColon(e.name);
                if (local == "f" && fAttrs) {
                    CellFormula f;
                    f.text = XML::decodeEntities(fText);
                    for (const XAttr& a : *fAttrs) {
                        // Formula attributes are matched by full name, and t="normal" clears the
                        // type. For example, t="shared" ref="A1:A3" si="0" gives type shared, ref
                        // A1:A3 and si 0; any other attribute goes to other.
                        if (a.name == "t") {
                            if (a.value == "normal") f.type.reset();
                            else f.type = a.value;
                        } else if (a.name == "ref") {
                            f.ref = a.value;
                        } else if (a.name == "si") {
                            f.si = a.value;
                        } else {
                            f.other.push_back(a);
                        }
                    }
                    cell.setFormula(std::move(f));
                    fAttrs.reset();
                    inF = false;
                } else if (local == "v") {
                    cell.v = XML::decodeEntities(vText);
                    inV = false;
                }
            }
            break;
        default:
            break;
        }
        // True only at the end of the c element, which tells the caller the cell is complete.
        return depth == 0;
    }

    void finishInline() {
        const auto& ev = *isEvents;
        // The plain form is an unattributed is holding one t, whose only allowed attribute is
        // xml:space, with nothing but text inside. At least five events are needed, so
        // <is><t></t></is>, with its four events, takes the raw path below.
        bool simple = ev.size() >= 5 && ev[0].kind == XEvent::Kind::start && afterLastColon(ev[0].name) == "is" &&
                      ev[0].attrs.empty() && ev[1].kind == XEvent::Kind::start && afterLastColon(ev[1].name) == "t" &&
                      ev[ev.size() - 2].kind == XEvent::Kind::end && afterLastColon(ev[ev.size() - 2].name) == "t" &&
                      ev.back().kind == XEvent::Kind::end;
        if (simple)
            for (const XAttr& a : ev[1].attrs) simple = simple && a.name == "xml:space";
        for (std::size_t k = 2; simple && k + 2 < ev.size(); ++k) simple = ev[k].kind == XEvent::Kind::text;
        if (simple) {
            std::string joined;
            for (std::size_t k = 2; k + 2 < ev.size(); ++k) joined += ev[k].text;
            // Entities are decoded first, then the shared-string escapes.
            cell.v = SharedStrings::decodeEscapes(XML::decodeEntities(joined));
            return;
        }
        // Otherwise the markup is rebuilt, dropping the is element's namespace prefix from every
        // name that begins with it.
        std::string prefix;
        if (const std::size_t colon = ev[0].name.find(':'); colon != std::string::npos) prefix = ev[0].name.substr(0, colon + 1);
        auto strip = [&](const std::string& name) {
            return !prefix.empty() && name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
        };
        std::string xml;
        // A start leaves its tag open: a following end closes it as empty with "/>", while text or
        // a child closes it with ">". So <x:is><x:r><x:t>a</x:t></x:r></x:is> becomes
        // <is><r><t>a</t></r></is>, and an empty <is/> stays <is/>.
        bool open = false;
        for (const RecordedEvent& r : ev) {
            if (r.kind == XEvent::Kind::start) {
                if (open) xml += '>';
                xml += '<' + strip(r.name);
                for (const XAttr& a : r.attrs) xml += ' ' + a.name + "=\"" + XML::escapeAttribute(a.value) + '"';
                open = true;
            } else if (r.kind == XEvent::Kind::end) {
                xml += open ? "/>" : "</" + strip(r.name) + '>';
                open = false;
            } else if (!r.text.empty()) {
                // Empty text events never reach here, so they do not turn an empty element into an
                // open-close pair.
                if (open) xml += '>';
                open = false;
                xml += r.text;
            }
        }
        cell.setInlineRaw(UnicodeText::repairUTF8(xml));
    }
};

void SheetCellReader::place(Cell cell) {
    // A cell whose colS is 0 takes the current row and the next column. Either way the next column
    // follows it, so after <c r="C3"> a cell with no r lands in column 4.
    if (cell.colS == 0) {
        cell.rowS = static_cast<std::int32_t>(row_);
        cell.colS = static_cast<std::int32_t>(nextCol_);
    }
    nextCol_ = cell.colS + 1;
    cells.push_back(std::move(cell));
}

void SheetCellReader::operator()(const XEvent& event) {
    // While a cell is being built, every event goes to the builder, including the c's end; the
    // depth_ decrement below balances the increment made at that c start.
    if (builder_) {
        if (builder_->feed(event)) {
            Cell done = std::move(builder_->cell);
            builder_.reset();
            --depth_;
            place(std::move(done));
        }
        return;
    }
    switch (event.kind) {
    case XEvent::Kind::cell:
        ++fastCells;
        place(*event.cell);
        break;
    case XEvent::Kind::start:
        ++depth_;
        // A row without r follows the previous row, and an r attribute overrides that; each row
        // starts again at column 1.
        if (depth_ == 3 && afterLastColon(event.name) == "row") {
            ++row_;
            for (const XAttr& a : event.attrs)
                if (a.name == "r") row_ = std::stoll(a.value);
            nextCol_ = 1;
        } else if (depth_ == 4 && afterLastColon(event.name) == "c") {
            // Only a c directly inside a row, at depth 4, starts a builder, which receives the
            // current row and next column.
            builder_ = std::make_shared<Builder>(event, row_, nextCol_);
        }
        break;
    case XEvent::Kind::end:
        --depth_;
        break;
    default:
        break;
    }
}

} // namespace Corvalen::TestSupport
