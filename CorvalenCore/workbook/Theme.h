#pragma once

#include "package/XElement.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

// A workbook theme in the form the engine needs: the twelve scheme colours in the index order
// of colour references (lt1, dk1, lt2, dk2, accent1-6, hlink, folHlink) and the Latin typefaces
// of the major and minor fonts. A default-made Theme is the built-in one.
struct Theme {
    std::vector<std::string> colors; // RRGGBB, upper case
    std::string majorFont;
    std::string minorFont;

    Theme();
    Theme(std::vector<std::string> colors, std::string majorFont, std::string minorFont);

    // The built-in theme, made once.
    static const Theme& builtIn();

    // The theme of a theme part, or nothing when the bytes do not parse or hold no clrScheme.
    static std::optional<Theme> read(std::string_view bytes);

    // The colour with the tint applied to its lightness, as six upper-case hex digits; the input
    // unchanged when the tint is 0 or not finite, or the colour is not six hex digits.
    static std::string tint(std::string_view color, double tint);
    static double hueToRGB(double p, double q, double x);

    // "FF" and the tinted colour at `index` ("000000" for an index outside the list).
    std::string argb(std::int64_t index, double tint) const;

    // Adds the missing latin, ea and cs children of every majorFont and minorFont element below
    // `root`; sets `changed` when it added any.
    static void ensureScriptFonts(XElement& root, bool& changed);

    friend bool operator==(const Theme&, const Theme&) = default;
};

} // namespace Corvalen
