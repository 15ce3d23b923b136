/*
 * Builds one Cell step by step from the parser events of a worksheet c element. The constructor
 * reads the r, s and t attributes straight into the cell and keeps the others as extras. feed then
 * tracks element depth, collects the raw text of a direct f or v child, and records every event of
 * an is child. At each child's end tag, the collected text becomes the formula, the value or the
 * inline string, and entities are decoded at that point. Once feed returns true, the cell is
 * complete.
 */
#include "sheet/CellBuilder.h"

#include "package/XMLEscaping.h"
#include "package/XMLWriter.h"
#include "platform/UnicodeText.h"
#include "workbook/A1.h"
#include "package/SharedStringEscapes.h"

#include <charconv>

namespace Corvalen {

namespace {

// Attributes of c are matched by the name after the first ':'.
std::string_view afterFirstColon(std::string_view name) {
    // With no colon the name is used whole; 'x:s' matches 's'.
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// A decimal integer with an optional sign; anything else, or one past 64 bits, gives 0.
// The low 32 bits are kept, as the file's reader would.
std::int32_t styleValue(std::string_view text) {
    // One leading '+' is dropped because from_chars does not accept it, but '++5' and '+-5' still
    // give 0.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return 0;
    }
    if (text.empty()) return 0;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters ('12px') and values beyond 64 bits both fail here and give 0.
    if (ec != std::errc() || end != text.data() + text.size()) return 0;
    // Converting through the unsigned types keeps the low 32 bits: 4294967297 becomes 1 and
    // 4294967295 becomes -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

} // namespace

CellBuilder::CellBuilder(std::span<const XAttr> attrs, std::int64_t row, std::int64_t col)
    : cell(static_cast<std::int32_t>(row), static_cast<std::int32_t>(col)) {
    std::vector<XAttr> extra;
    for (const XAttr& attr : attrs) {
        const std::string_view local = afterFirstColon(attr.name);
        if (local == "r") {
            // A malformed reference is ignored and the expected place stands; a well-formed one
            // replaces it even when it lies outside the grid, which also sets outsideGrid.
            if (const A1::CellRead read = A1::readCell(attr.value); read.place != A1::CellPlace::malformed) {
                cell.rowS = static_cast<std::int32_t>(read.at.row);
                cell.colS = static_cast<std::int32_t>(read.at.col);
                outsideGrid = read.place == A1::CellPlace::outsideGrid;
            }
        } else if (local == "s") {
            cell.styleS = styleValue(attr.value);
        } else if (local == "t") {
            cell.setTypeAttribute(attr.value);
        } else {
            // Every other attribute is kept verbatim, and the list is stored on the cell only when
            // it is not empty.
            extra.push_back(attr);
        }
    }
    if (!extra.empty()) cell.setExtra(std::move(extra));
}

bool CellBuilder::feed(const XEvent& event) {
    switch (event.kind) {
    case XEvent::Kind::start:
        // depth counts open elements, with c itself at 1, so direct children of c start at depth
        // 2; an f, v or is nested deeper is not read.
        ++depth;
        if (isEvents) {
            ++isDepth;
            isEvents->push_back({event.kind, std::string(event.name), {event.attrs.begin(), event.attrs.end()}, {}});
        } else if (depth == 2) {
            const std::string_view local = XML::localName(event.name);
            if (local == "f") {
                // A set fAttrs marks an open f; an f end tag without it does not build a formula.
                fAttrs.emplace(event.attrs.begin(), event.attrs.end());
                fText.clear();
                inF = true;
            } else if (local == "v") {
                inV = true;
                vText.clear();
            } else if (local == "is") {
                // The is start tag becomes event 0, which finishInlineString checks and takes the
                // prefix from.
                isEvents.emplace();
                isEvents->push_back({event.kind, std::string(event.name), {event.attrs.begin(), event.attrs.end()}, {}});
                isDepth = 1;
            }
        }
        break;
    case XEvent::Kind::text:
        // Text goes to the first active collector among the inline string, f and v; text anywhere
        // else in c is dropped.
        if (isEvents) isEvents->push_back({event.kind, {}, {}, std::string(event.text)});
        else if (inF) fText.append(event.text);
        else if (inV) vText.append(event.text);
        break;
    case XEvent::Kind::end:
        // Decrementing first means a direct child of c closes at depth 1.
        --depth;
        if (isEvents) {
            isEvents->push_back({event.kind, std::string(event.name), {}, {}});
            // isDepth returning to 0 means the is element closed; its events are converted and
            // then discarded.
            if (--isDepth == 0) {
                finishInlineString();
                isEvents.reset();
            }
        } else if (depth == 1) {
            const std::string_view local = XML::localName(event.name);
            if (local == "f" && fAttrs) {
                finishFormula();
            } else if (local == "v") {
                // Without a '&' there is nothing to decode, so the text is assigned as it stands.
                if (vText.find('&') == std::string::npos) cell.v.assign(vText);
                else cell.v = XML::decodeEntities(vText);
                inV = false;
            }
        }
        break;
    case XEvent::Kind::other:
    case XEvent::Kind::cell:
        break;
    }
    return depth == 0;
}

// Attributes here are matched by their full name, unlike those of c: t="normal" clears the type,
// ref and si are moved in as strings, and everything else, prefixed names included, goes to other
// in its original order.
void CellBuilder::finishFormula() {
    CellFormula formula;
    formula.text = XML::decodeEntities(fText);
    for (XAttr& attr : *fAttrs) {
        if (attr.name == "t") {
            if (attr.value == "normal") formula.type.reset();
            else formula.type = std::move(attr.value);
        } else if (attr.name == "ref") {
            formula.ref = std::move(attr.value);
        } else if (attr.name == "si") {
            formula.si = std::move(attr.value);
        } else {
            formula.other.push_back(std::move(attr));
        }
    }
    cell.setFormula(std::move(formula));
    fAttrs.reset();
    inF = false;
}

void CellBuilder::finishInlineString() {
    const std::vector<RecordedEvent>& events = *isEvents;
    const std::size_t n = events.size();
    // The simple form is is, then t, then only text, then the two end tags, so at least five
    // events: <is><t>ab</t></is> gives start, start, text, end, end. An is with attributes, or an
    // empty t (four events), is kept as XML instead.
    bool simple = n >= 5 && events[0].kind == XEvent::Kind::start && XML::localName(events[0].name) == "is" &&
                  events[0].attrs.empty() && events[1].kind == XEvent::Kind::start &&
                  XML::localName(events[1].name) == "t" && events[n - 2].kind == XEvent::Kind::end &&
                  XML::localName(events[n - 2].name) == "t" && events[n - 1].kind == XEvent::Kind::end;
    if (simple)
        for (const XAttr& attr : events[1].attrs) simple = simple && attr.name == "xml:space";
    for (std::size_t k = 2; simple && k + 2 < n; ++k) simple = events[k].kind == XEvent::Kind::text;
    if (simple) {
        std::string joined;
        for (std::size_t k = 2; k + 2 < n; ++k) joined += events[k].text;
        const std::string decoded = XML::decodeEntities(joined);
        // After entity decoding, shared-string escape sequences are decoded too, but only when
        // mayHoldEscapes reports that some could be present.
        cell.v = SharedStrings::mayHoldEscapes(decoded) ? SharedStrings::decodeEscapes(decoded) : decoded;
        return;
    }

    // Anything richer is kept as XML, with the first element's prefix taken off the names.
    std::string_view prefix;
    // For x:is holding x:t, the names are written as is and t; names with any other prefix keep
    // it.
    if (const std::size_t colon = events[0].name.find(':'); colon != std::string::npos)
        prefix = std::string_view(events[0].name).substr(0, colon + 1);
    auto unprefixed = [&](const std::string& name) {
        const std::string_view view(name);
        return !prefix.empty() && view.starts_with(prefix) ? view.substr(prefix.size()) : view;
    };
    XMLWriter writer;
    for (const RecordedEvent& event : events) {
        if (event.kind == XEvent::Kind::start) {
            writer.start(unprefixed(event.name), event.attrs);
        } else if (event.kind == XEvent::Kind::end) {
            writer.end(unprefixed(event.name));
        } else if (!event.text.empty()) {
            writer.closePendingTag();
            writer.buf.append(event.text);
        }
    }
    // Recorded text bytes were copied as they came, so the XML is repaired to well-formed UTF-8
    // before the cell stores it.
    cell.setInlineRaw(UnicodeText::repairUTF8(writer.buf));
}

} // namespace Corvalen
