/*
 * Rewrites one captured top-level worksheet element for the output sheet. rewriteElement chooses
 * by local name. Some elements are kept as they are, and some are dropped with a feature note in
 * `stats`. Those that hold cell references (panes, columns, merges, conditional formats,
 * validations, hyperlinks, filters, ignored errors) have them mapped through `cfg_.grid`, and
 * their formulas go through FormulaRewriter. Relationship ids are mapped through `cfg_.relMap`,
 * where a key with no value marks a part that was not copied. Each rewrite returns no element, to
 * drop it, or one element.
 */
#include "sheet/SheetTransformer.h"

#include "package/XMLEscaping.h"
#include "sheet/FormulaRewriter.h"
#include "workbook/StyleMap.h"
#include "workbook/StyleText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>

namespace Corvalen {

namespace {

using Elements = std::vector<XElement>;

// Local names of attributes that are read as relationship references when they carry a prefix.
constexpr std::array<std::string_view, 10> relationshipAttributeNames = {"id", "embed", "link", "pict", "href",
                                                                         "lc", "dm",    "lo",   "qs",   "cs"};

bool isRelationshipAttribute(const XAttr& a) {
    // Only prefixed attributes count, so an unprefixed "id" stays an ordinary attribute.
    if (a.name.find(':') == std::string::npos) return false;
    const std::string_view local = XML::localName(a.name);
    return std::find(relationshipAttributeNames.begin(), relationshipAttributeNames.end(), local) !=
           relationshipAttributeNames.end();
}

std::optional<std::int64_t> intAttr(const XElement& e, std::string_view name) {
    const auto value = e.attr(name);
    return value ? StyleText::parseInteger(*value) : std::nullopt;
}

// The element's children become exactly these elements (text between them goes too).
void setChildElements(XElement& e, const Elements& kept) {
    std::vector<XElement::Child> nodes;
    nodes.reserve(kept.size());
    for (const XElement& k : kept) nodes.emplace_back(k);
    e.setChildNodes(nodes);
}

// Removes these children, keeping every other child node in place.
void removeChildElements(XElement& e, const Elements& gone) {
    if (gone.empty()) return;
    std::vector<XElement::Child> nodes = e.childNodes();
    std::erase_if(nodes, [&](const XElement::Child& node) {
        const XElement* el = std::get_if<XElement>(&node);
        // Removal is by equality, so two equal children both go when one of them is listed.
        return el && std::find(gone.begin(), gone.end(), *el) != gone.end();
    });
    e.setChildNodes(nodes);
}

// Searches every descendant, not only the direct children.
bool holdsObjectOrControl(const XElement& e) {
    for (const XElement& child : e.elements()) {
        const std::string local = child.localName();
        if (local == "oleObject" || local == "control" || local == "controls" || local == "oleObjects") return true;
        if (holdsObjectOrControl(child)) return true;
    }
    return false;
}

// Column first, then row: column 3 and row 7 give the column's letters followed by "7".
std::string cellText(std::int64_t col, std::int64_t row) { return A1::columnLetters(col) + std::to_string(row); }

// An absent tint, or one that is not wholly a number, gives 0.
double parseTint(const std::optional<std::string>& text) {
    if (!text) return 0;
    double value = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    return ec == std::errc() && ptr == end ? value : 0;
}

Elements one(XElement e) { return Elements{std::move(e)}; }

} // namespace

std::vector<XElement> SheetTransformer::rewriteElement(XElement element) {
    const std::string local = element.localName();
    auto drop = [&](std::string_view feature) {
        if (!feature.empty()) stats.droppedFeatures.insert(std::string(feature));
        return Elements{};
    };
    if (local == "sheetPr") {
        element.setAttr("codeName", std::nullopt);
        return one(element);
    }
    // The dimension is kept only when neither rows nor columns move; otherwise it goes without a
    // note.
    if (local == "dimension") return identityGrid_ ? one(element) : Elements{};
    if (local == "sheetViews") return rewriteSheetViews(element);
    if (local == "cols") return rewriteCols(element);
    if (local == "mergeCells") return cfg_.dropMerges ? Elements{} : rewriteMergeCells(element);
    if (local == "conditionalFormatting") return rewriteConditionalFormatting(element);
    if (local == "dataValidations") return rewriteDataValidations(element);
    if (local == "hyperlinks") return rewriteHyperlinks(element);
    if (local == "autoFilter" || local == "sortState") return rewriteFilter(element, local == "autoFilter");
    if (local == "ignoredErrors") return rewriteIgnoredErrors(element);
    if (local == "pageSetup") {
        // The id is found by local name, prefixed or not. An id missing from relMap is left alone,
        // one mapped to nothing is removed and noted, and one with a value is replaced by it.
        std::optional<XAttr> id;
        for (const XAttr& a : element.attrs())
            if (XML::localName(a.name) == "id") {
                id = a;
                break;
            }
        if (id) {
            const auto it = cfg_.relMap.find(id->value);
            if (it != cfg_.relMap.end() && !it->second) {
                std::vector<XAttr> attrs = element.attrs();
                std::erase_if(attrs, [](const XAttr& a) { return XML::localName(a.name) == "id"; });
                element.setAttrs(attrs);
                stats.droppedFeatures.insert("printer settings");
            } else if (it != cfg_.relMap.end()) {
                element.setAttr(id->name, *it->second);
            }
        }
        return one(element);
    }
    // Page breaks name source rows and columns, so they go once the grid changes.
    if (local == "rowBreaks" || local == "colBreaks") return identityGrid_ ? one(element) : drop("manual page breaks");
    if (local == "drawing" || local == "legacyDrawing" || local == "legacyDrawingHF" || local == "picture") {
        // remapRelationshipId answers false only when the id maps to an uncopied part.
        if (remapRelationshipId(element, "id")) return one(element);
        return drop(local == "picture" ? "sheet background picture" : "a drawing part");
    }
    if (local == "oleObjects") return cfg_.inPlace ? one(element) : drop("embedded objects");
    if (local == "controls") return cfg_.inPlace ? one(element) : drop("form controls");
    if (local == "AlternateContent") {
        if (cfg_.inPlace) return one(element);
        // Outside in-place mode, AlternateContent goes when any attribute in it names an uncopied
        // part or when any descendant is an object or control.
        if (refersToDroppedPart(element) || holdsObjectOrControl(element))
            return drop("embedded objects or form controls");
        return one(element);
    }
    if (local == "tableParts") return rewriteTableParts(element);
    if (local == "extLst") return rewriteExtLst(element);
    static const std::array<std::string_view, 10> keptAsTheyStand = {
        "sheetProtection", "sheetFormatPr", "printOptions", "pageMargins",     "headerFooter",
        "phoneticPr",      "scenarios",     "protectedRanges", "dataConsolidate", "sheetCalcPr"};
    if (std::find(keptAsTheyStand.begin(), keptAsTheyStand.end(), local) != keptAsTheyStand.end())
        return one(element);
    if (local == "customSheetViews") return cfg_.inPlace ? one(element) : drop("custom sheet views");
    // Any other element is kept in place mode, and otherwise dropped only when it refers to an
    // uncopied part.
    if (cfg_.inPlace) return one(element);
    if (refersToDroppedPart(element)) return drop("an object whose parts could not be copied");
    return one(element);
}

// Only the first prefixed attribute with this local name is looked at. The answer is false only
// when relMap maps it to no value. An empty map, an unknown id or a missing attribute gives true,
// with the element unchanged.
bool SheetTransformer::remapRelationshipId(XElement& element, std::string_view localName) const {
    for (const XAttr& a : element.attrs()) {
        if (a.name.find(':') == std::string::npos || XML::localName(a.name) != localName) continue;
        if (cfg_.relMap.empty()) return true;
        const auto it = cfg_.relMap.find(a.value);
        if (it == cfg_.relMap.end()) return true;
        if (!it->second) return false;
        element.setAttr(a.name, *it->second);
        return true;
    }
    return true;
}

bool SheetTransformer::refersToDroppedPart(const XElement& element) const {
    // An empty relMap means no part was left behind.
    if (cfg_.relMap.empty()) return false;
    for (const XAttr& a : element.attrs()) {
        if (!isRelationshipAttribute(a)) continue;
        const auto it = cfg_.relMap.find(a.value);
        if (it != cfg_.relMap.end() && !it->second) return true;
    }
    for (const XElement& child : element.elements())
        if (refersToDroppedPart(child)) return true;
    return false;
}

std::vector<XElement> SheetTransformer::rewriteSheetViews(XElement element) {
    for (XElement view : element.children("sheetView")) {
        // When tabSelected is set, true writes "1" and false removes the attribute; when it is
        // unset, the attribute is left alone.
        if (cfg_.tabSelected) view.setAttr("tabSelected", *cfg_.tabSelected ? std::optional<std::string_view>("1") : std::nullopt);
        if (identityGrid_) continue;
        // On a changed grid, the view's scroll position names a source cell, so it is removed.
        view.setAttr("topLeftCell", std::nullopt);
        for (XElement pane : view.children("pane")) {
            const std::int64_t x = intAttr(pane, "xSplit").value_or(0);
            const std::int64_t y = intAttr(pane, "ySplit").value_or(0);
            // A pane that is not frozen only loses its topLeftCell; its split stays.
            if (pane.attr("state") != std::optional<std::string>("frozen")) {
                pane.setAttr("topLeftCell", std::nullopt);
                continue;
            }
            // survivingCount gives how many of the frozen columns and rows survive. For example,
            // with xSplit 3 and ySplit 2, one dropped frozen column gives cols 2, rows 2 and
            // topLeftCell "C3".
            const std::int64_t cols = cfg_.grid.cols.survivingCount(x);
            const std::int64_t rows = cfg_.grid.rows.survivingCount(y);
            const auto setTopLeft = [&] {
                if (cols < 1 && rows < 1) pane.setAttr("topLeftCell", std::nullopt);
                else pane.setAttr("topLeftCell", cellText(cols + 1, rows + 1));
            };
            // When the frozen region is whole, only topLeftCell is renewed.
            if (cols == x && rows == y) {
                setTopLeft();
                continue;
            }
            // Selections tied to a pane are removed, as the active pane may change below.
            Elements gone;
            for (const XElement& selection : view.children("selection"))
                if (selection.attr("pane")) gone.push_back(selection);
            // With nothing frozen left, the pane goes along with those selections.
            if (cols == 0 && rows == 0) {
                gone.push_back(pane);
                removeChildElements(view, gone);
                continue;
            }
            pane.setAttr("xSplit", cols >= 1 ? std::optional<std::string>(std::to_string(cols)) : std::nullopt);
            pane.setAttr("ySplit", rows >= 1 ? std::optional<std::string>(std::to_string(rows)) : std::nullopt);
            // The active pane follows which splits remain: both give bottomRight, columns alone
            // topRight, and rows alone bottomLeft.
            pane.setAttr("activePane", cols >= 1 && rows >= 1 ? "bottomRight" : cols >= 1 ? "topRight" : "bottomLeft");
            removeChildElements(view, gone);
            setTopLeft();
        }
    }
    return one(element);
}

std::vector<XElement> SheetTransformer::rewriteCols(XElement element) {
    const Elements cols = element.children("col");
    for (XElement col : cols)
        if (const auto style = intAttr(col, "style")) col.setAttr("style", std::to_string(cfg_.styleMap->xf(*style)));
    if (colsIdentity_) return one(element);

    std::map<std::int64_t, std::vector<XAttr>> byColumn;
    for (const XElement& col : cols) {
        const auto min = intAttr(col, "min");
        const auto max = intAttr(col, "max");
        // A col with a missing or non-numeric min or max, or one whose max is below its min, is
        // skipped.
        if (!min || !max || *min < 1 || *max < *min) continue;
        std::vector<XAttr> rest = col.attrs();
        std::erase_if(rest, [](const XAttr& a) { return a.name == "min" || a.name == "max"; });
        // The range is clamped to the sheet's column limit and expanded one column at a time. A
        // later col overwrites an earlier one that maps to the same output column.
        const std::int64_t last = std::min(*max, A1::maxColumns);
        for (std::int64_t c = *min; c <= last; ++c)
            if (const auto mapped = cfg_.grid.cols.map(c)) byColumn[*mapped] = rest;
    }
    Elements built;
    std::int64_t lastMax = 0;
    const std::vector<XAttr>* lastAttrs = nullptr;
    for (const auto& [column, attrs] : byColumn) {
        // Adjacent columns with equal attributes join into one range: output columns 2, 3 and 4
        // with the same width give min 2 and max 4.
        if (!built.empty() && lastMax == column - 1 && *lastAttrs == attrs) {
            built.back().setAttr("max", std::to_string(column));
        } else {
            std::vector<XAttr> all{{"min", std::to_string(column)}, {"max", std::to_string(column)}};
            all.insert(all.end(), attrs.begin(), attrs.end());
            built.emplace_back("col", all);
        }
        lastMax = column;
        lastAttrs = &attrs;
    }
    // With no surviving column, cols is dropped.
    if (built.empty()) return {};
    setChildElements(element, built);
    return one(element);
}

std::vector<XElement> SheetTransformer::rewriteMergeCells(XElement element) {
    Elements kept;
    for (XElement merge : element.children("mergeCell")) {
        const auto ref = merge.attr("ref");
        const auto range = ref ? A1::parseRange(*ref) : std::nullopt;
        if (!range) continue;
        if (identityGrid_) {
            // A single-cell merge is dropped and counted even on an unchanged grid; any other
            // merge has its ref rewritten through formatRange.
            if (range->r1 == range->r2 && range->c1 == range->c2) {
                ++stats.mergesDropped;
                continue;
            }
            merge.setAttr("ref", A1::formatRange(*range));
            kept.push_back(merge);
            continue;
        }
        const auto mapped = cfg_.grid.mapRange(*range);
        // A mapped merge is kept when it still spans more than one cell. With strictMerges it must
        // also keep its height and width, so no row or column inside it can have been lost.
        if (mapped && (mapped->r1 != mapped->r2 || mapped->c1 != mapped->c2) &&
            (!cfg_.strictMerges ||
             (mapped->r2 - mapped->r1 == range->r2 - range->r1 && mapped->c2 - mapped->c1 == range->c2 - range->c1))) {
            merge.setAttr("ref", A1::formatRange(*mapped));
            kept.push_back(merge);
            continue;
        }
        // A merge is not counted as dropped when the row map is of the kept kind and none of its
        // rows survive.
        if (cfg_.grid.rows.isKept() && !cfg_.grid.rows.mapSpan(range->r1, range->r2)) continue;
        ++stats.mergesDropped;
    }
    if (kept.empty()) return {};
    setChildElements(element, kept);
    element.setAttr("count", std::to_string(kept.size()));
    return one(element);
}

std::optional<std::string> SheetTransformer::remapSqref(std::string_view list) const {
    // On an unchanged grid the list is passed back as it was, without being reparsed.
    if (identityGrid_) return std::string(list);
    std::vector<CellRange> survivors;
    for (const CellRange& r : A1::parseRangeList(list)) {
        const auto rows = cfg_.grid.rows.mapSpan(r.r1, r.r2);
        const auto cols = cfg_.grid.cols.mapSpan(r.c1, r.c2);
        // Each range is cut to its surviving rows and columns, and a range with none of either is
        // left out. When no range survives, the answer is nullopt.
        if (rows && cols) survivors.emplace_back(rows->lo, cols->lo, rows->hi, cols->hi);
    }
    if (survivors.empty()) return std::nullopt;
    return A1::formatRangeList(survivors);
}

SheetTransformer::Anchor SheetTransformer::blockAnchor(std::string_view oldList, std::string_view newList) const {
    // The default anchor {0, 0, true} lets formulas map relative rows as usual.
    if (identityGrid_ || !cfg_.grid.rows.isKept()) return {};
    const std::vector<CellRange> old = A1::parseRangeList(oldList);
    if (old.empty()) return {};
    const auto wholeOnKept = [](const AxisMap& map, std::int64_t lo, std::int64_t hi) {
        const auto a = map.map(lo);
        const auto b = map.map(hi);
        // A range is whole when both ends survive at the same distance: rows 3 to 6 mapped to 10
        // to 13 are whole, while 10 to 12 are not.
        return a && b && *b - *a == hi - lo;
    };
    const bool allWhole = std::all_of(old.begin(), old.end(), [&](const CellRange& r) {
        if (!wholeOnKept(cfg_.grid.rows, r.r1, r.r2)) return false;
        if (cfg_.grid.cols.isKept()) return wholeOnKept(cfg_.grid.cols, r.c1, r.c2);
        return cfg_.grid.cols.mapSpan(r.c1, r.c2).has_value();
    });
    if (allWhole) return {};
    const std::vector<CellRange> now = A1::parseRangeList(newList);
    // Otherwise relative rows are not mapped. A single range anchors at its old and new first
    // rows, and several ranges give -1 for both.
    if (old.size() == 1 && !now.empty()) return {old[0].r1, now[0].r1, false};
    return {-1, -1, false};
}

bool SheetTransformer::rewriteFormulaElement(XElement& element, const Anchor& anchor) const {
    const FormulaResult result = FormulaRewriter::rewrite(element.text(), cfg_.sheetName, cfg_.formulaCtx,
                                                          anchor.anchorRow, anchor.newAnchorRow, anchor.mapRelativeRows);
    switch (result.kind) {
    case FormulaResult::Kind::unchanged: return true;
    case FormulaResult::Kind::changed:
        // The changed text is escaped and replaces all of the element's children.
        element.setChildNodes({XElement::Text{XML::escapeText(result.text)}});
        return true;
    case FormulaResult::Kind::unconvertible: return false;
    }
    return false;
}

bool SheetTransformer::rowsAllGone(const std::vector<CellRange>& ranges) const {
    // Answers true only for a row map of the kept kind under which no range keeps a row.
    if (identityGrid_ || !cfg_.grid.rows.isKept()) return false;
    return std::none_of(ranges.begin(), ranges.end(),
                        [&](const CellRange& r) { return cfg_.grid.rows.mapSpan(r.r1, r.r2).has_value(); });
}

std::vector<XElement> SheetTransformer::rewriteConditionalFormatting(XElement element) {
    const auto sqref = element.attr("sqref");
    const auto now = sqref ? remapSqref(*sqref) : std::nullopt;
    // The format goes when its sqref is missing or no range survives. It is counted once, unless
    // the row map is of the kept kind and none of its rows survive.
    if (!now) {
        for (const CellRange& r : A1::parseRangeList(sqref.value_or(""))) {
            if (identityGrid_ || !cfg_.grid.rows.isKept() || cfg_.grid.rows.mapSpan(r.r1, r.r2)) {
                ++stats.conditionalFormatsDropped;
                break;
            }
        }
        return {};
    }
    const Anchor anchor = blockAnchor(*sqref, *now);
    element.setAttr("sqref", *now);
    StyleMap& styles = *cfg_.styleMap;
    // Colours are resolved only when the style map resolves theme or palette colours.
    const bool resolve = styles.resolveTheme() || styles.resolvePalette();
    Elements gone;
    std::size_t rules = 0;
    for (XElement rule : element.children("cfRule")) {
        ++rules;
        if (const auto dxf = intAttr(rule, "dxfId")) rule.setAttr("dxfId", std::to_string(styles.dxf(*dxf)));
        bool marked = false;
        // A rule with any unconvertible formula is removed and counted.
        for (XElement formula : rule.children("formula"))
            if (!rewriteFormulaElement(formula, anchor)) marked = true;
        if (marked) {
            gone.push_back(rule);
            ++stats.cfRulesDropped;
        } else if (resolve) {
            resolveColors(rule, styles.source());
        }
    }
    removeChildElements(element, gone);
    // When every rule is gone, the whole element goes; only its rules were counted.
    if (rules == gone.size()) return {};
    return one(element);
}

void SheetTransformer::resolveColors(XElement& element, const StyleBook& source) const {
    const StyleMap& styles = *cfg_.styleMap;
    if (element.localName() == "color") {
        // Theme colours are converted only when the style map resolves themes. An index outside
        // the source theme's colours uses base "000000".
        const auto theme = styles.resolveTheme() ? intAttr(element, "theme") : std::nullopt;
        const auto indexed = intAttr(element, "indexed");
        if (theme) {
            const std::vector<std::string>& colors = source.theme().colors;
            const std::string base = *theme >= 0 && *theme < static_cast<std::int64_t>(colors.size())
                                         ? colors[static_cast<std::size_t>(*theme)]
                                         : std::string("000000");
            // The tinted colour is written as rgb with an "FF" alpha, and theme and tint are
            // removed.
            element.setAttr("rgb", "FF" + Theme::tint(base, parseTint(element.attr("tint"))));
            element.setAttr("theme", std::nullopt);
            element.setAttr("tint", std::nullopt);
        } else if (styles.resolvePalette() && indexed && *indexed >= 0 && *indexed <= 63) {
            const auto& custom = source.customPalette();
            const auto i = static_cast<std::size_t>(*indexed);
            std::optional<std::string> rgb;
            if (custom) {
                if (i < custom->size()) rgb = (*custom)[i];
            } else {
                rgb = std::string(defaultIndexedPalette[i]);
            }
            if (rgb) {
                element.setAttr("rgb", "FF" + *rgb);
                element.setAttr("indexed", std::nullopt);
            }
        }
    }
    // Recursion reaches colour elements nested at any depth in a rule.
    for (XElement child : element.elements()) resolveColors(child, source);
}

std::vector<XElement> SheetTransformer::rewriteDataValidations(XElement element) {
    Elements kept;
    for (XElement validation : element.children("dataValidation")) {
        const auto sqref = validation.attr("sqref");
        const auto now = sqref ? remapSqref(*sqref) : std::nullopt;
        if (now) {
            validation.setAttr("sqref", *now);
            const Anchor anchor = blockAnchor(*sqref, *now);
            bool ok = true;
            // The rewrite call sits before `&& ok`, so formula2 is still rewritten after formula1
            // fails.
            if (auto f1 = validation.child("formula1")) ok = rewriteFormulaElement(*f1, anchor) && ok;
            if (auto f2 = validation.child("formula2")) ok = rewriteFormulaElement(*f2, anchor) && ok;
            if (ok) kept.push_back(validation);
            else ++stats.validationsDropped;
            continue;
        }
        // A validation that lost its ranges is counted unless all of its rows fell away under a
        // kept row map.
        if (!rowsAllGone(A1::parseRangeList(sqref.value_or("")))) ++stats.validationsDropped;
    }
    if (kept.empty()) return {};
    setChildElements(element, kept);
    element.setAttr("count", std::to_string(kept.size()));
    return one(element);
}

std::vector<XElement> SheetTransformer::rewriteHyperlinks(XElement element) {
    Elements kept;
    for (XElement link : element.children("hyperlink")) {
        const auto ref = link.attr("ref");
        auto range = ref ? A1::parseRange(*ref) : std::nullopt;
        // A hyperlink whose ref is missing or does not parse is dropped and counted.
        if (!range) {
            ++stats.hyperlinksDropped;
            continue;
        }
        if (!identityGrid_) {
            const auto mapped = cfg_.grid.mapRange(*range);
            if (!mapped) {
                // A link is not counted when its rows all fell away under a kept row map.
                if (!(cfg_.grid.rows.isKept() && !cfg_.grid.rows.mapSpan(range->r1, range->r2)))
                    ++stats.hyperlinksDropped;
                continue;
            }
            range = mapped;
        }
        link.setAttr("ref", A1::formatRange(*range));
        // A link whose relationship the caller left behind is the caller's to report.
        if (!remapRelationshipId(link, "id")) continue;
        if (const auto location = link.attr("location")) {
            // The location is rewritten as a formula with the default anchor.
            const FormulaResult result = FormulaRewriter::rewrite(*location, cfg_.sheetName, cfg_.formulaCtx, 0, 0, true);
            if (result.kind == FormulaResult::Kind::unconvertible) {
                ++stats.hyperlinksDropped;
                continue;
            }
            if (result.kind == FormulaResult::Kind::changed) link.setAttr("location", result.text);
        }
        kept.push_back(link);
    }
    if (kept.empty()) return {};
    setChildElements(element, kept);
    return one(element);
}

std::vector<XElement> SheetTransformer::rewriteFilter(XElement element, bool isAutoFilter) {
    const auto ref = element.attr("ref");
    auto range = ref ? A1::parseRange(*ref) : std::nullopt;
    // On a changed grid the ref is mapped; a missing ref, or one that no longer maps, drops the
    // element with a note.
    if (range && !identityGrid_) range = cfg_.grid.mapRange(*range);
    if (!range) {
        stats.droppedFeatures.insert("a filter or sort whose range no longer exists");
        return {};
    }
    element.setAttr("ref", A1::formatRange(*range));
    if (identityGrid_) return one(element);
    // On a changed grid, a top-level sortState goes without a note.
    if (!isAutoFilter) return {};
    // Filter criteria are removed only when the columns move.
    if (!colsIdentity_ && element.child("filterColumn")) {
        element.removeChildren("filterColumn");
        stats.droppedFeatures.insert("filter criteria (columns moved)");
    }
    if (element.child("sortState")) {
        element.removeChildren("sortState");
        stats.droppedFeatures.insert("the remembered sort order of a filter (rows moved)");
    }
    return one(element);
}

std::vector<XElement> SheetTransformer::rewriteIgnoredErrors(XElement element) {
    Elements gone;
    for (XElement ignored : element.children("ignoredError")) {
        const auto sqref = ignored.attr("sqref");
        const auto now = sqref ? remapSqref(*sqref) : std::nullopt;
        if (now) ignored.setAttr("sqref", *now);
        else gone.push_back(ignored);
    }
    removeChildElements(element, gone);
    // The element goes only when no child element at all remains.
    if (element.elements().empty()) return {};
    return one(element);
}

std::vector<XElement> SheetTransformer::rewriteTableParts(XElement element) {
    Elements kept;
    // A tablePart whose table was not copied goes, and count is set to what remains.
    for (XElement part : element.children("tablePart"))
        if (remapRelationshipId(part, "id")) kept.push_back(part);
    if (kept.empty()) return {};
    setChildElements(element, kept);
    element.setAttr("count", std::to_string(kept.size()));
    return one(element);
}

} // namespace Corvalen
