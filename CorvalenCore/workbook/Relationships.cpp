/*
 * Reads, queries, extends and writes the relationship list of one part. parse and add both resolve
 * internal targets against the base part into part, so lookups work on resolved names while xml
 * writes each target as stored. items keeps document order, and withId, first and ofType search it
 * linearly, so first returns the earliest match.
 */
#include "workbook/Relationships.h"

#include "package/XMLEscaping.h"
#include "package/XMLPushParser.h"
#include "package/XMLWriter.h"
#include "platform/UnicodeText.h"
#include "workbook/ContentTypeNames.h"
#include "workbook/OPCPaths.h"

namespace Corvalen {

Relationships Relationships::parse(std::string_view bytes, const std::string& label, std::string_view basePart) {
    Relationships rels;
    auto handler = [&](const XEvent& event) {
        if (event.kind != XEvent::Kind::start || XML::localName(event.name) != "Relationship") return;
        const std::string *id = nullptr, *type = nullptr, *target = nullptr, *mode = nullptr;
        for (const XAttr& a : event.attrs) {
            // Only the first of a repeated attribute is kept; names are compared in full, without
            // namespace handling.
            if (a.name == "Id" && !id) id = &a.value;
            else if (a.name == "Type" && !type) type = &a.value;
            else if (a.name == "Target" && !target) target = &a.value;
            else if (a.name == "TargetMode" && !mode) mode = &a.value;
        }
        // A relationship lacking Id, Type or Target is dropped silently; TargetMode is optional.
        if (!id || !type || !target) return;
        // TargetMode counts as external in any case ("External", "external"); part stays nullopt
        // for external targets.
        Relationship r{*id, *type, *target, mode && UnicodeText::lowercased(*mode) == "external", std::nullopt};
        if (!r.external) r.part = OPC::resolve(*target, basePart);
        rels.items.push_back(std::move(r));
    };
    XML::parse(bytes, label, handler);
    return rels;
}

const Relationship* Relationships::withId(std::string_view id) const {
    for (const Relationship& r : items)
        if (r.id == id) return &r;
    return nullptr;
}

const Relationship* Relationships::first(std::string_view type) const {
    for (const Relationship& r : items)
        if (r.type == type) return &r;
    return nullptr;
}

std::vector<Relationship> Relationships::ofType(std::string_view type) const {
    std::vector<Relationship> out;
    for (const Relationship& r : items)
        if (r.type == type) out.push_back(r);
    return out;
}

std::string Relationships::add(std::string_view type, std::string_view target, bool external,
                               std::optional<std::string_view> preferredId, std::string_view basePart) {
    std::string id;
    // A preferred id is used only when non-empty and free; otherwise the search starts at the item
    // count plus one, e.g. three items holding rId1, rId2 and rId4 try rId4, then take rId5.
    if (preferredId && !preferredId->empty() && !withId(*preferredId)) {
        id = std::string(*preferredId);
    } else {
        std::size_t n = items.size() + 1;
        while (withId("rId" + std::to_string(n))) ++n;
        id = "rId" + std::to_string(n);
    }
    Relationship r{id, std::string(type), std::string(target), external, std::nullopt};
    // Resolved as parse does, so with the same basePart this entry gets the same part after a
    // round trip through xml().
    if (!external) r.part = OPC::resolve(target, basePart);
    items.push_back(std::move(r));
    return id;
}

std::string Relationships::xml() const {
    XMLWriter writer;
    writer.declaration();
    writer.start("Relationships", {XAttr{"xmlns", std::string(CT::relationshipsNamespace)}});
    for (const Relationship& r : items) {
        // Internal relationships omit TargetMode; external ones always write "External", whatever
        // case was read.
        if (r.external)
            writer.start("Relationship", {XAttr{"Id", r.id}, XAttr{"Type", r.type}, XAttr{"Target", r.target},
                                          XAttr{"TargetMode", "External"}});
        else
            writer.start("Relationship", {XAttr{"Id", r.id}, XAttr{"Type", r.type}, XAttr{"Target", r.target}});
        writer.end("Relationship");
    }
    writer.end("Relationships");
    return writer.data();
}

} // namespace Corvalen
