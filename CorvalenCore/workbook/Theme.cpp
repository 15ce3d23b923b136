/*
 * Reads a theme part into twelve scheme colours and two Latin typefaces, applies tints through an
 * HSL round trip, and fills in missing script fonts in theme XML. Reading falls back to black for
 * a missing or unreadable scheme colour and to Calibri for a missing font, so any part with a
 * clrScheme yields a complete Theme. tint converts RGB to hue, saturation and lightness, changes
 * only the lightness, and converts back with hueToRGB.
 */
#include "workbook/Theme.h"

#include "package/XMLEscaping.h"
#include "workbook/StyleText.h"
#include "base/CorvalenError.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace Corvalen {

namespace {

// This order gives the index used by colour references and by argb.
constexpr std::array<std::string_view, 12> schemeNames = {"lt1",     "dk1",     "lt2",     "dk2",
                                                          "accent1", "accent2", "accent3", "accent4",
                                                          "accent5", "accent6", "hlink",   "folHlink"};

// The first element in document order, `e` included, with this local name.
std::optional<XElement> findFirst(const XElement& e, std::string_view local) {
    if (e.localName() == local) return e;
    for (const XElement& child : e.elements())
        if (auto found = findFirst(child, local)) return found;
    return std::nullopt;
}

// Takes the first child of the named entry: an srgbClr's val, otherwise any lastClr, as a system
// colour carries; black when neither is present. Lower-case hex is upper-cased to match the
// colours list.
std::string schemeColor(const XElement& scheme, std::string_view name) {
    const std::optional<XElement> named = scheme.child(name);
    if (!named) return "000000";
    const std::vector<XElement> inner = named->elements();
    if (inner.empty()) return "000000";
    const XElement& color = inner.front();
    std::optional<std::string> value;
    if (color.localName() == "srgbClr") value = color.attr("val");
    if (!value) value = color.attr("lastClr");
    if (!value) return "000000";
    return StyleText::upperCased(*value);
}

// Calibri stands in at each missing level: no fontScheme, no major or minor font, no latin child,
// or no typeface.
std::string fontTypeface(const std::optional<XElement>& scheme, std::string_view which) {
    if (!scheme) return "Calibri";
    const std::optional<XElement> font = scheme->child(which);
    if (!font) return "Calibri";
    const std::optional<XElement> latin = font->child("latin");
    if (!latin) return "Calibri";
    return latin->attr("typeface").value_or("Calibri");
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Callers check isHexDigit first; any other character would fall into the upper-case branch.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Keeps the colon, so "a:majorFont" gives "a:" and an unprefixed name gives empty text; added
// children then share the parent's prefix.
std::string prefixOf(const std::string& name) {
    const std::size_t colon = name.find(':');
    return colon == std::string::npos ? std::string() : name.substr(0, colon + 1);
}

// Adds each missing script in the order latin, ea, cs, with an empty typeface. Each goes right
// after the last earlier script present, or first when none is present. Example: with only ea
// present, latin goes to position 0 and cs goes after ea. The child list is read again on each
// pass, so positions take earlier additions into account.
void completeFont(XElement& font, bool& changed) {
    constexpr std::array<std::string_view, 3> scripts = {"latin", "ea", "cs"};
    const std::string prefix = prefixOf(font.name());
    for (std::size_t s = 0; s < scripts.size(); ++s) {
        if (font.child(scripts[s])) continue;
        std::vector<XElement::Child> nodes = font.childNodes();
        std::size_t at = 0;
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            const XElement* e = std::get_if<XElement>(&nodes[k]);
            if (!e) continue;
            const std::string local = e->localName();
            for (std::size_t earlier = 0; earlier < s; ++earlier)
                if (local == scripts[earlier]) at = k + 1;
        }
        nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(at),
                     XElement(prefix + std::string(scripts[s]), {XAttr{"typeface", ""}}));
        font.setChildNodes(nodes);
        changed = true;
    }
}

} // namespace

// Copies the built-in theme, which builtIn makes through the three-argument constructor, so the
// delegation does not recurse.
Theme::Theme() : Theme(builtIn()) {}

Theme::Theme(std::vector<std::string> colors, std::string majorFont, std::string minorFont)
    : colors(std::move(colors)), majorFont(std::move(majorFont)), minorFont(std::move(minorFont)) {}

const Theme& Theme::builtIn() {
    static const Theme theme({"FFFFFF", "000000", "E7E6E6", "44546A", "4472C4", "ED7D31", "A5A5A5", "FFC000",
                              "5B9BD5", "70AD47", "0563C1", "954F72"},
                             "Calibri Light", "Calibri");
    return theme;
}

std::optional<Theme> Theme::read(std::string_view bytes) {
    std::optional<XElement> root;
    try {
        root = XElement::parse(bytes, "theme");
    } catch (const CorvalenError&) {
        return std::nullopt;
    }
    const std::optional<XElement> scheme = findFirst(*root, "clrScheme");
    if (!scheme) return std::nullopt;
    std::vector<std::string> colors;
    colors.reserve(schemeNames.size());
    for (std::string_view name : schemeNames) colors.push_back(schemeColor(*scheme, name));
    const std::optional<XElement> fonts = findFirst(*root, "fontScheme");
    return Theme(std::move(colors), fontTypeface(fonts, "majorFont"), fontTypeface(fonts, "minorFont"));
}

// HSL helper: x is wrapped once into 0..1, and the channel is read from the piecewise ramp between
// p and q.
double Theme::hueToRGB(double p, double q, double x) {
    if (x < 0) x += 1;
    if (x > 1) x -= 1;
    if (x < 1.0 / 6) return p + (q - p) * 6 * x;
    if (x < 1.0 / 2) return q;
    if (x < 2.0 / 3) return p + (q - p) * (2.0 / 3 - x) * 6;
    return p;
}

std::string Theme::tint(std::string_view color, double tint) {
    // Checked before parsing, so the hex loop sees only valid digits and the value fits in 24
    // bits.
    if (tint == 0 || !std::isfinite(tint) || color.size() != 6) return std::string(color);
    for (char c : color)
        if (!isHexDigit(c)) return std::string(color);
    unsigned value = 0;
    for (char c : color) value = value * 16 + static_cast<unsigned>(hexValue(c));
    const double r = ((value >> 16) & 0xFF) / 255.0, g = ((value >> 8) & 0xFF) / 255.0, b = (value & 0xFF) / 255.0;

    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double h = 0, s = 0, l = (mx + mn) / 2;
    // Grey input keeps hue and saturation at 0, so only the lightness changes.
    if (mx != mn) {
        const double d = mx - mn;
        s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
        if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
        else if (mx == g) h = (b - r) / d + 2;
        else h = (r - g) / d + 4;
        h /= 6;
    }
    // A negative tint scales lightness toward black, and a positive one moves it toward white by
    // that fraction. So "808080" with -0.5 gives "404040", and "000000" with 0.5 gives "808080"
    // once 127.5 rounds up.
    if (tint < 0) l = l * (1 + tint);
    else l = tint + (1 - tint) * l;
    l = std::clamp(l, 0.0, 1.0);

    double rr = l, gg = l, bb = l;
    if (s != 0) {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        rr = hueToRGB(p, q, h + 1.0 / 3);
        gg = hueToRGB(p, q, h);
        bb = hueToRGB(p, q, h - 1.0 / 3);
    }
    // Rounds to the nearest byte and clamps, so floating-point error cannot push a channel outside
    // 0..255.
    const auto channel = [](double c) {
        const double v = std::round(c * 255);
        return static_cast<unsigned>(std::clamp(v, 0.0, 255.0));
    };
    char out[8];
    // Six digits plus the terminator fit the buffer; only the six digits are returned.
    std::snprintf(out, sizeof out, "%02X%02X%02X", channel(rr), channel(gg), channel(bb));
    return std::string(out, 6);
}

// An index outside the list gives black. Example: index 4 of the built-in theme with tint 0 gives
// "FF4472C4".
std::string Theme::argb(std::int64_t index, double tintValue) const {
    const std::string& color =
        index >= 0 && index < static_cast<std::int64_t>(colors.size()) ? colors[static_cast<std::size_t>(index)]
                                                                         : std::string("000000");
    return "FF" + tint(color, tintValue);
}

// Descends through the elements until it reaches a majorFont or minorFont, completes it, and does
// not search further inside it.
void Theme::ensureScriptFonts(XElement& root, bool& changed) {
    const std::string local = root.localName();
    if (local == "majorFont" || local == "minorFont") {
        completeFont(root, changed);
        return;
    }
    for (XElement child : root.elements()) ensureScriptFonts(child, changed);
}

} // namespace Corvalen
