/*
 * Copies a sheet's drawing and table parts into the output. A drawing is copied once per source
 * part. Its relationships are copied first, so the ids left behind and the hyperlinks kept out are
 * known before its XML is stripped of them and rewritten for the grid. A table gets a unique name,
 * either planned in the source binding or made with a numeric suffix, along with the next table id
 * and remapped styles and formulas. Renames and dropped tables go into the binding's formula
 * context, which sheets copied later take their formulas from.
 */
#include "output/SheetCopy.h"

#include "output/DrawingParts.h"
#include "output/LeftBehind.h"
#include "output/PartText.h"
#include "output/TableParts.h"
#include "package/XElement.h"
#include "platform/UnicodeText.h"
#include "workbook/ContentTypeNames.h"
#include "base/CorvalenError.h"
#include "workbook/StyleMap.h"

namespace Corvalen {

using UnicodeText::caseInsensitiveKey;

std::string OutputWorkbook::copyDrawingPart(SourceBinding& binding, std::string_view sourcePart,
                                            const CopyOptions& options, const std::string& sheetName) {
    const OPCPackage& package = binding.src->package();
    const std::string key = package.url().string() + "|" + std::string(sourcePart);
    if (const auto done = copied_.find(key); done != copied_.end()) return done->second;
    const std::string name = newPartName(sourcePart);
    // Recorded before anything is read: a second sheet sharing the drawing refers to this copy.
    copied_[key] = name;
    std::string bytes = package.partData(sourcePart, wholePartCap);

    std::set<std::string> notCopied;
    LinkRules links{sheetName, &options.grid, std::nullopt, {}, {}};
    // Relationships must come before the XML rewrite, because notCopied and links.leftOut have to
    // be filled before their references can be removed from the tree.
    copyRelationshipsOf(sourcePart, name, binding, &notCopied, &links);
    drainRelatedParts();

    std::optional<XElement> root;
    try {
        root = XElement::parse(bytes, package.fileName() + ": drawing");
    } catch (const CorvalenError&) {
        // Written as read.
    }
    if (root) {
        const PartRewriters::RelationshipIds dropped(notCopied.begin(), notCopied.end());
        PartRewriters::rewriteDrawingTree(*root, true, dropped, options.grid);
        if (!links.leftOut.empty())
            PartRewriters::removeLinks(*root, PartRewriters::RelationshipIds(links.leftOut.begin(), links.leftOut.end()));
        bytes = PartText::partBytes(*root);
    }
    addPart(name, bytes);
    registerContentType(name, std::string(CT::drawing));
    if (!notCopied.empty())
        note(ReportNote::Severity::dropped, sheetName, "Some drawing objects (diagrams, embedded objects) were not copied.");
    for (const std::string& phrase : links.phrases)
        if (std::string message = LeftBehind::notCopiedMessage(phrase); !message.empty())
            note(ReportNote::Severity::dropped, sheetName, std::move(message));
    return name;
}

std::optional<std::string> OutputWorkbook::copyTablePart(SourceBinding& binding, std::string_view sourcePart,
                                                         const CopyOptions& options, const std::string& sheetName) {
    const OPCPackage& package = binding.src->package();
    const std::string bytes = package.partData(sourcePart, wholePartCap);
    std::optional<XElement> parsed;
    try {
        parsed = XElement::parse(bytes, package.fileName() + ": table");
    } catch (const CorvalenError&) {
        return std::nullopt;
    }
    XElement& root = *parsed;
    // A table root without a name attribute is handled as Table.
    const std::string name = root.attr("name").value_or("Table");
    const std::string sourceKey = caseInsensitiveKey(name);

    std::string outName = name;
    if (const auto planned = binding.tablePlan.find(sourceKey); planned != binding.tablePlan.end()) {
        outName = planned->second;
    } else if (tableNames_.contains(sourceKey)) {
        // Worked example: with Sales and Sales_2 taken, the loop tries Sales_2 and then settles on
        // Sales_3. Names are compared case-insensitively.
        for (std::int64_t n = 2;; ++n) {
            outName = name + "_" + std::to_string(n);
            if (!tableNames_.contains(caseInsensitiveKey(outName))) break;
        }
        binding.formulaCtx.tableRenames[sourceKey] = outName;
        note(ReportNote::Severity::converted, sheetName,
             "Table " + name + " was renamed " + outName + " because the name was already used.");
    }
    const std::string outKey = caseInsensitiveKey(outName);
    // The output name stays reserved, and the id stays used, even when the table is given up
    // below.
    tableNames_.insert(outKey);
    // Ids start at 1 and count every table copied into this output.
    const std::int64_t id = ++tableIdCounter_;

    auto giveUp = [&]() -> std::optional<std::string> {
        binding.formulaCtx.droppedTables.insert(outKey);
        // Formulas name the table as the source did; a rename would send them to a table that is
        // not there, so they are given up under the source name too.
        binding.formulaCtx.droppedTables.insert(sourceKey);
        binding.formulaCtx.tableRenames.erase(sourceKey);
        note(ReportNote::Severity::dropped, sheetName, "Table " + outName + " could not be kept and became a plain range.");
        return std::nullopt;
    };

    root.setAttr("id", std::to_string(id));
    StyleMap& styleMap = *binding.styleMap;
    // Table styles are merged into the destination only when the source's style map is not the
    // identity.
    if (const std::optional<XElement> info = root.child("tableStyleInfo"))
        if (const std::optional<std::string> style = info->attr("name"); style && !styleMap.isIdentity())
            styleMap.mergeTableStyles(*style);
    if (outName != name) {
        root.setAttr("name", outName);
        root.setAttr("displayName", outName);
    }
    // A range that the grid cannot move turns the whole table into a plain range.
    if (!options.grid.isIdentity() && !PartRewriters::moveTableRange(root, options.grid)) return giveUp();
    PartRewriters::remapTableRootDxfIds(root, styleMap);
    // Taken after any rename above, so the table's own formulas see the new name.
    const FormulaContext context = binding.formulaCtx;
    PartRewriters::rewriteTableDescendants(root, styleMap, sheetName, context);

    // Not recorded in copied_, so each call yields its own copy.
    const std::string out = newPartName(sourcePart);
    addPart(out, PartText::partBytes(root));
    registerContentType(out, std::string(CT::table));
    return out;
}

} // namespace Corvalen
