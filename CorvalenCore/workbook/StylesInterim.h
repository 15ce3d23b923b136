#pragma once

// Minimal forms of the theme and the style book that the source workbook holds, until their
// full readers join the engine. They parse and check the parts and keep them; nothing more.

#include "package/XElement.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Corvalen {

class Theme {
public:
    static const Theme& builtIn();
    // A theme from the bytes of a theme part, or nothing when they do not parse or hold no
    // colour scheme.
    static std::optional<Theme> read(std::string_view bytes);
};

class StyleBook {
public:
    // The book of a styles part, or the minimal default book without bytes. Throws corrupt under
    // `label` when the part is not a style sheet.
    static std::shared_ptr<StyleBook> load(std::optional<std::string_view> bytes, const Theme& theme,
                                           const std::string& label);
    explicit StyleBook(XElement root) : root(std::move(root)) {}
    XElement root;
};

} // namespace Corvalen
