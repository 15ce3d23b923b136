/*
 * Rewrites a chart part's XML for its place in the result. The part is parsed, pivot links are
 * optionally stripped, and the formulas of numRef, strRef and multiLvlStrRef data references are
 * rewritten, followed by the f elements inside extension lists. A reference whose formula cannot
 * be converted is replaced by fixed values taken from its cache, except multiLvlStrRef, which
 * makes the whole part unusable. Extension entries holding an unconvertible formula are removed,
 * and so are extLst elements left empty. rewriteChartPart returns nothing when the part does not
 * parse, is unusable, or writes out as XML that is not well formed.
 */
#include "output/ChartParts.h"

#include "output/ChartSchemaOrder.h"
#include "package/XMLEscaping.h"
#include "package/XMLWellFormed.h"
#include "package/XMLWriter.h"
#include "sheet/FormulaRewriter.h"
#include "base/CorvalenError.h"

#include <utility>

namespace Corvalen::PartRewriters {

namespace {

constexpr std::string_view drawingMainNamespace = "http://schemas.openxmlformats.org/drawingml/2006/main";

// Compares the local name only, so any prefix matches.
bool named(const XElement& element, std::string_view localName) {
    return XML::localName(element.name()) == localName;
}

bool isDataReference(const XElement& element) {
    const std::string name = element.name();
    const std::string_view local = XML::localName(name);
    return local == "numRef" || local == "strRef" || local == "multiLvlStrRef";
}

// The first name is the sheet formulas are read against; with no names, the view is empty.
std::string_view sheetOf(const std::vector<std::string>& sheetNames) {
    return sheetNames.empty() ? std::string_view() : std::string_view(sheetNames.front());
}

FormulaResult rewriteFormula(const XElement& f, const std::vector<std::string>& sheetNames,
                             const FormulaContext& context) {
    return FormulaRewriter::rewrite(f.text(), sheetOf(sheetNames), context, 0, 0, true);
}

// Replaces all child nodes with one escaped text node.
void setText(XElement& element, std::string_view text) {
    element.setChildNodes({XElement::Text{XML::escapeText(text)}});
}

// The prefix of a qualified name with its ":" (the first non-empty piece before a ":"), or empty.
std::string prefixOf(std::string_view name) {
    // For example, "c:numRef" gives "c:", "::x:y" gives "x:", and "numRef" gives "".
    if (name.find(':') == std::string_view::npos) return {};
    while (!name.empty()) {
        const std::size_t colon = name.find(':');
        const std::string_view piece = name.substr(0, colon);
        if (!piece.empty()) return std::string(piece) + ":";
        if (colon == std::string_view::npos) break;
        name.remove_prefix(colon + 1);
    }
    return {};
}

// Removes the child elements that `drop` picks, keeping every other child in order; only builds a
// new child list when there is something to remove.
template <class Predicate>
bool removeChildElements(XElement& element, Predicate drop) {
    // This first pass only looks, so an element with nothing to drop keeps its child list
    // untouched.
    bool any = false;
    for (const XElement& child : element.elements()) {
        if (drop(child)) {
            any = true;
            break;
        }
    }
    if (!any) return false;
    std::vector<XElement::Child> kept;
    for (XElement::Child& node : element.childNodes()) {
        const XElement* child = std::get_if<XElement>(&node);
        // Text and other non-element nodes are always kept, in their original order.
        if (!child || !drop(*child)) kept.push_back(std::move(node));
    }
    element.setChildNodes(kept);
    return true;
}

bool hasNoElements(const XElement& element) { return element.elements().empty(); }

// The values a numRef or strRef last showed, in the form its place in the chart takes.
XElement fixedValues(const XElement& ref, const XElement& holder, const XElement* holderParent) {
    const std::string prefix = prefixOf(ref.name());
    const bool isString = named(ref, "strRef");
    // A strRef under tx becomes a title: under a series (ser) it is the prefixed v element, and
    // anywhere else it is rich text with an a:bodyPr and one paragraph holding one run.
    if (isString && named(holder, "tx")) {
        std::string text;
        if (const auto cache = ref.child("strCache"))
            if (const auto point = cache->child("pt"))
                if (const auto value = point->child("v")) text = value->text();
        if (holderParent && named(*holderParent, "ser")) {
            XElement v(prefix + "v");
            setText(v, text);
            return v;
        }
        XElement t("a:t");
        setText(t, text);
        XElement run("a:r");
        run.append(t);
        XElement paragraph("a:p");
        paragraph.append(run);
        // The rich element declares the drawing namespace itself, because the a: elements built
        // here rely on it.
        XElement rich(prefix + "rich", {{"xmlns:a", std::string(drawingMainNamespace)}});
        rich.append(XElement("a:bodyPr"));
        rich.append(paragraph);
        return rich;
    }
    XElement literal(prefix + (isString ? "strLit" : "numLit"));
    // For example, a c:numRef with a c:numCache becomes a c:numLit holding the cache's children;
    // without a cache it becomes a literal whose ptCount is "0".
    if (const auto cache = ref.child(isString ? "strCache" : "numCache")) literal.setChildNodes(cache->childNodes());
    else literal.append(XElement(prefix + "ptCount", {{"val", "0"}}));
    return literal;
}

} // namespace

// Removes pivotSource, pivotFmts and pivotOptions children, and any ext that holds a pivotOptions,
// at every depth. removed is set if anything was removed at any level, and is never cleared.
void stripPivotLinks(XElement& element, bool& removed) {
    const bool stripped = removeChildElements(element, [](const XElement& child) {
        const std::string name = child.name();
        const std::string_view local = XML::localName(name);
        return local == "pivotSource" || local == "pivotFmts" || local == "pivotOptions" ||
               (local == "ext" && child.child("pivotOptions"));
    });
    if (stripped) removed = true;
    for (XElement child : element.elements()) stripPivotLinks(child, removed);
    // Runs after the recursion, so an extLst emptied by losing its pivot ext goes too.
    removeChildElements(element, [](const XElement& child) { return named(child, "extLst") && hasNoElements(child); });
}

// For a reference whose formula is unchanged, nothing is done here and the walk descends into it.
// A changed formula gets its new text. An unconvertible one marks unusable for multiLvlStrRef, and
// otherwise queues a fixed-value replacement and counts it in converted.
void rewriteChartFormulas(XElement& element, const XElement* parent, const std::vector<std::string>& sheetNames,
                          const FormulaContext& context, std::int64_t& converted, bool& unusable) {
    std::vector<std::pair<XElement, XElement>> replacements;
    for (XElement child : element.elements()) {
        if (isDataReference(child)) {
            if (std::optional<XElement> f = child.child("f")) {
                const FormulaResult result = rewriteFormula(*f, sheetNames, context);
                if (result.kind == FormulaResult::Kind::changed) {
                    setText(*f, result.text);
                } else if (result.kind == FormulaResult::Kind::unconvertible) {
                    if (named(child, "multiLvlStrRef")) {
                        unusable = true;
                    } else {
                        // element is the reference's holder and parent is the holder's parent,
                        // which fixedValues uses to tell a series title from other titles.
                        replacements.emplace_back(child, fixedValues(child, element, parent));
                        ++converted;
                        // A replaced reference is not descended into.
                        continue;
                    }
                }
            }
        }
        rewriteChartFormulas(child, &element, sheetNames, context, converted, unusable);
    }
    // Replacements are applied after the walk, so the child list is not changed while it is being
    // iterated.
    if (replacements.empty()) return;
    std::vector<XElement::Child> nodes = element.childNodes();
    for (XElement::Child& node : nodes) {
        const XElement* child = std::get_if<XElement>(&node);
        if (!child) continue;
        for (const auto& [old, replacement] : replacements) {
            // Matched by value: identical references under one holder produce identical
            // replacements, so the first match is enough.
            if (*child == old) {
                node = replacement;
                break;
            }
        }
    }
    element.setChildNodes(nodes);
}

// Rewrites every f element at any depth, except the direct f child of a data reference; an
// unconvertible formula only sets the flag and keeps its old text.
void rewriteExtensionFormulas(XElement& element, const std::vector<std::string>& sheetNames,
                              const FormulaContext& context, bool& unconvertible) {
    // The formula of a data reference was rewritten with its reference; rewriting it again would
    // apply the context twice.
    const bool ownedByReference = isDataReference(element);
    for (XElement child : element.elements()) {
        if (!ownedByReference && named(child, "f")) {
            const FormulaResult result = rewriteFormula(child, sheetNames, context);
            if (result.kind == FormulaResult::Kind::changed) setText(child, result.text);
            else if (result.kind == FormulaResult::Kind::unconvertible) unconvertible = true;
        }
        rewriteExtensionFormulas(child, sheetNames, context, unconvertible);
    }
}

// Each extLst at any depth has its ext entries rewritten. Entries with an unconvertible formula
// are removed, and an extLst left with no elements is removed from its parent.
void rewriteChartExtensions(XElement& element, const std::vector<std::string>& sheetNames,
                            const FormulaContext& context) {
    bool emptied = false;
    for (XElement child : element.elements()) {
        if (!named(child, "extLst")) {
            rewriteChartExtensions(child, sheetNames, context);
            continue;
        }
        std::vector<XElement> lost;
        for (XElement entry : child.children("ext")) {
            bool unconvertible = false;
            rewriteExtensionFormulas(entry, sheetNames, context, unconvertible);
            if (unconvertible) lost.push_back(entry);
        }
        if (!lost.empty()) {
            // Removed by equality with the rewritten entries collected above.
            removeChildElements(child, [&](const XElement& entry) {
                for (const XElement& gone : lost)
                    if (entry == gone) return true;
                return false;
            });
        }
        if (hasNoElements(child)) emptied = true;
    }
    if (emptied) removeChildElements(element, [](const XElement& c) { return named(c, "extLst") && hasNoElements(c); });
}

// The order matters: pivot links are stripped before anything is rewritten, and data references
// are rewritten before extensions, whose pass then skips their formulas.
std::optional<ChartRewrite> rewriteChartPart(std::string_view bytes, const std::vector<std::string>& sheetNames,
                                             const FormulaContext& context, bool stripPivot,
                                             const std::string& label) {
    std::optional<XElement> root;
    try {
        root = XElement::parse(bytes, label);
    } catch (const CorvalenError&) {
        // A part that does not parse is treated like an unusable one: the caller gets nothing.
        return std::nullopt;
    }
    ChartRewrite result;
    bool unusable = false;
    if (stripPivot) stripPivotLinks(*root, result.pivotLinksRemoved);
    rewriteChartFormulas(*root, nullptr, sheetNames, context, result.convertedReferences, unusable);
    rewriteChartExtensions(*root, sheetNames, context);
    // Checked after both passes, so one multiLvlStrRef that cannot be converted drops the whole
    // part.
    if (unusable) return std::nullopt;
    if (named(*root, "chartSpace")) ChartSchema::normalize(*root, "CT_ChartSpace");
    XMLWriter writer;
    writer.declaration();
    root->write(writer);
    // The reader takes names and text as they come, so a damaged part can parse and still write
    // out as something no XML reader opens; it is dropped like a part that does not parse.
    if (XML::wellFormednessFault(writer.buf)) return std::nullopt;
    result.bytes = std::move(writer.buf);
    return result;
}

} // namespace Corvalen::PartRewriters
