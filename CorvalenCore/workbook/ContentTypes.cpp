/*
 * Reads and writes the content-type table of an OPC package. parse feeds each start event to a
 * callback that keeps Default elements by lower-cased extension and Override elements by part name
 * with the leading slash removed. contentType looks a part up in that table, and xml writes two
 * maps back out, adding the slash again, so part names stay slash-free everywhere in between.
 */
#include "workbook/ContentTypes.h"

#include "package/XMLEscaping.h"
#include "package/XMLPushParser.h"
#include "package/XMLWriter.h"
#include "platform/UnicodeText.h"
#include "workbook/ContentTypeNames.h"

namespace Corvalen {

namespace {

// Returns a pointer into the event's own attribute list, valid only while the event lives; if a
// name repeats the first one wins, and a prefixed attribute name does not match.
const std::string* firstAttr(const XEvent& event, std::string_view name) {
    for (const XAttr& a : event.attrs)
        if (a.name == name) return &a.value;
    return nullptr;
}

} // namespace

ContentTypes ContentTypes::parse(std::string_view bytes, const std::string& label) {
    ContentTypes table;
    auto handler = [&](const XEvent& event) {
        if (event.kind != XEvent::Kind::start) return;
        const std::string_view local = XML::localName(event.name);
        if (local == "Default") {
            const std::string* extension = firstAttr(event, "Extension");
            const std::string* type = firstAttr(event, "ContentType");
            // Kept only when both attributes are present; a later Default for the same lower-cased
            // extension overwrites an earlier one, e.g. "XML" then "xml".
            if (extension && type) table.defaults[UnicodeText::lowercased(*extension)] = *type;
        } else if (local == "Override") {
            const std::string* name = firstAttr(event, "PartName");
            const std::string* type = firstAttr(event, "ContentType");
            if (!name || !type) return;
            std::string_view part = *name;
            // Strips one slash only, so "/xl/workbook.xml" is stored as "xl/workbook.xml".
            if (part.starts_with('/')) part.remove_prefix(1);
            table.overrides[std::string(part)] = *type;
        }
    };
    XML::parse(bytes, label, handler);
    return table;
}

std::optional<std::string> ContentTypes::contentType(std::string_view partName) const {
    // The exact key first by map lookup; the case-insensitive fallback below walks every override
    // and returns the first match in key order.
    if (const auto it = overrides.find(std::string(partName)); it != overrides.end()) return it->second;
    const std::string key = UnicodeText::caseInsensitiveKey(partName);
    for (const auto& [name, type] : overrides)
        if (UnicodeText::caseInsensitiveKey(name) == key) return type;
    // The extension comes from the last path segment only, so a dot in a folder name ("a.b/file")
    // yields no extension, and a name without a dot looks up the empty extension.
    std::string_view last = partName;
    if (const std::size_t slash = last.rfind('/'); slash != std::string_view::npos) last.remove_prefix(slash + 1);
    const std::size_t dot = last.rfind('.');
    const std::string extension = dot == std::string_view::npos ? std::string() : UnicodeText::lowercased(last.substr(dot + 1));
    if (const auto it = defaults.find(extension); it != defaults.end()) return it->second;
    return std::nullopt;
}

std::string ContentTypes::xml(const std::map<std::string, std::string>& defaults,
                              const std::map<std::string, std::string>& overrides) {
    // std::map orders UTF-8 keys bytewise, which is the order of their Unicode scalar values.
    XMLWriter writer;
    writer.declaration();
    writer.start("Types", {XAttr{"xmlns", std::string(CT::contentTypesNamespace)}});
    for (const auto& [extension, type] : defaults) {
        writer.start("Default", {XAttr{"Extension", extension}, XAttr{"ContentType", type}});
        writer.end("Default");
    }
    for (const auto& [part, type] : overrides) {
        // Keys are stored without the slash, so it is added back: "xl/workbook.xml" is written as
        // "/xl/workbook.xml".
        writer.start("Override", {XAttr{"PartName", "/" + part}, XAttr{"ContentType", type}});
        writer.end("Override");
    }
    writer.end("Types");
    return writer.data();
}

} // namespace Corvalen
