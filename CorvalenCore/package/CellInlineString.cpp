#include "package/Cell.h"

#include "package/XMLEscaping.h"
#include "package/XMLPushParser.h"
#include "base/CorvalenError.h"
#include "package/SharedStringEscapes.h"

namespace Corvalen {

namespace {

// Inline-string children are matched by the name after the first ':'.
std::string_view afterFirstColon(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

} // namespace

std::optional<std::string> Cell::inlineRaw() const {
    if (ext && ext->inlineRaw) return *ext->inlineRaw;
    if (tcode != typeInlineString || !v) return std::nullopt;
    std::string xml = "<is><t xml:space=\"preserve\">";
    XML::appendEscapedCellText(xml, v.view());
    xml += "</t></is>";
    return xml;
}

std::string Cell::inlineStringPlainText(std::string_view xml) {
    // Streams the events instead of building a tree: a t child of the root gives its
    // whole text, an r child the texts of its own t children; a later top-level
    // element replaces an earlier one, as a parsed root would.
    std::string text;
    std::int64_t depth = 0;
    std::int64_t collectBelow = 0; // collect text while depth >= this (0: not collecting)
    bool inRun = false;
    auto handler = [&](const XEvent& event) {
        switch (event.kind) {
        case XEvent::Kind::start: {
            ++depth;
            if (depth == 1) {
                text.clear();
            } else if (collectBelow == 0) {
                const std::string_view local = afterFirstColon(event.name);
                if (depth == 2 && local == "t") collectBelow = depth;
                else if (depth == 2 && local == "r") inRun = true;
                else if (depth == 3 && inRun && local == "t") collectBelow = depth;
            }
            break;
        }
        case XEvent::Kind::end:
            if (collectBelow != 0 && depth == collectBelow) collectBelow = 0;
            if (depth == 2) inRun = false;
            --depth;
            break;
        case XEvent::Kind::text:
            if (collectBelow != 0) XML::appendDecodedEntities(text, event.text);
            break;
        default:
            break;
        }
    };
    try {
        XML::parse(xml, "inline string", handler);
    } catch (const CorvalenError&) {
        return {};
    }
    return SharedStrings::decodeEscapes(text);
}

} // namespace Corvalen
