// The element tree read, written and read again gives the same tree (up to what writing
// normalises: adjacent text runs join, a ">" that would end a joined run's "]]" is written as its
// entity, and attribute values lose what XML cannot carry); a well-formed document is written
// back well-formed.

#include "package/XElement.h"
#include "package/XMLEscaping.h"
#include "package/XMLWellFormed.h"
#include "base/CorvalenError.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace Corvalen;

// Names the writer puts out unchanged; with these bytes they could read back differently (a zero
// byte after the opening "<" reads as UTF-16).
bool plainName(const std::string& name) {
    return name.find_first_of(std::string_view("\"'<>/=& \t\r\n\0", 12)) == std::string::npos;
}

bool describe(const XElement& e, std::string& out) {
    if (!plainName(e.name())) return false;
    out += "<" + e.name();
    for (const XAttr& a : e.attrs()) {
        if (!plainName(a.name)) return false;
        out += " " + a.name + "=" + XML::escapeAttribute(a.value);
    }
    out += ">";
    std::string text;
    for (const XElement::Child& child : e.childNodes()) {
        if (const auto* t = std::get_if<XElement::Text>(&child)) {
            text += t->raw;
            continue;
        }
        if (!text.empty()) out += "T:" + XML::decodeEntities(text) + "|";
        text.clear();
        if (const auto* o = std::get_if<XElement::Other>(&child)) out += "O:" + o->raw + "|";
        else if (!describe(std::get<XElement>(child), out)) return false;
    }
    if (!text.empty()) out += "T:" + XML::decodeEntities(text) + "|";
    out += "</>";
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view doc(reinterpret_cast<const char*>(data), size);
    std::string first;
    try {
        const XElement tree = XElement::parse(doc, "f.xlsx: x.xml");
        const std::string written = tree.xmlData();
        if (!XML::wellFormednessFault(doc) && XML::wellFormednessFault(written)) std::abort();
        (void)tree.canonicalKey();
        (void)tree.text();
        if (!describe(tree, first)) return 0;
        const XElement again = XElement::parse(written, "f.xlsx: x.xml");
        std::string second;
        if (!describe(again, second) || second != first) std::abort();
        if (again.xmlData() != written) std::abort();
        // A deep copy writes the same document.
        if (tree.deepCopy().xmlData() != written) std::abort();
    } catch (const CorvalenError&) {
        if (!first.empty()) std::abort(); // the written tree must read back
    }
    return 0;
}
