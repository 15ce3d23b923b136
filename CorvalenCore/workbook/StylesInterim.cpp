/*
 * Minimal theme and style-book loaders. A theme part counts as readable when it parses and has a
 * clrScheme start element, and it then yields the built-in theme. A missing styles part yields an
 * empty style sheet in the main namespace.
 */
#include "workbook/StylesInterim.h"

#include "package/XMLEscaping.h"
#include "package/XMLPushParser.h"
#include "workbook/CorvalenError.h"

namespace Corvalen {

const Theme& Theme::builtIn() {
    static const Theme theme;
    return theme;
}

std::optional<Theme> Theme::read(std::string_view bytes) {
    bool scheme = false;
    auto handler = [&](const XEvent& e) {
        if (e.kind == XEvent::Kind::start && XML::localName(e.name) == "clrScheme") scheme = true;
    };
    try {
        XML::parse(bytes, "theme", handler);
    } catch (const CorvalenError&) {
        return std::nullopt;
    }
    if (!scheme) return std::nullopt;
    return Theme();
}

std::shared_ptr<StyleBook> StyleBook::load(std::optional<std::string_view> bytes, const Theme&,
                                           const std::string& label) {
    if (!bytes)
        return std::make_shared<StyleBook>(XElement(
            "styleSheet", {XAttr{"xmlns", "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}}));
    XElement root = XElement::parse(*bytes, label);
    // Any other root element is reported as corruption under the given label instead of being
    // loaded.
    if (root.localName() != "styleSheet") throw CorvalenError::corrupt(label, "styles part is not a style sheet");
    return std::make_shared<StyleBook>(root);
}

} // namespace Corvalen
