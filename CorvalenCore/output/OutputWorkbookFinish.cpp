/*
 * Writes the output package's workbook-level parts once all sheets have been added: shared
 * strings, styles, an optional theme, workbook.xml, its relationships, the root relationships and
 * the content types. finish must run last. It warns about cut texts and excess formats, forces a
 * visible sheet, then streams each part into zip_. workbookXML gives the sheets rId1 through rIdn,
 * so the parts that follow take the ids after them. Each added part's case-insensitive key goes
 * into written_.
 */
#include "output/OutputWorkbook.h"

#include "package/XElement.h"
#include "package/XMLNamespaces.h"
#include "package/XMLWriter.h"
#include "platform/UnicodeText.h"
#include "workbook/ContentTypeNames.h"
#include "workbook/ContentTypes.h"
#include "workbook/OPCPaths.h"
#include "workbook/RelType.h"
#include "workbook/Relationships.h"
#include "workbook/SourceWorkbook.h"
#include "workbook/StyleBook.h"

#include <algorithm>

namespace Corvalen {

// Writes the bytes as a zip entry and records the name's case-insensitive key in written_.
void OutputWorkbook::addPart(std::string_view name, std::string_view bytes) {
    zip_.addData(name, bytes);
    written_.insert(UnicodeText::caseInsensitiveKey(name));
}

std::string OutputWorkbook::workbookXML(Relationships& rels) const {
    XMLWriter w;
    w.declaration();
    w.start("workbook", {{"xmlns", std::string(XML::mainNamespace)},
                         {"xmlns:r", std::string(XML::officeRelationshipsNamespace)}});
    // date1904 is written only when set, so the default 1900 date system applies otherwise.
    if (date1904_) w.start("workbookPr", {{"date1904", "1"}});
    else w.start("workbookPr");
    w.end("workbookPr");
    // The active tab is the first visible sheet, for example 1 for sheets hidden, visible,
    // visible. It stays 0 when none is visible.
    std::size_t activeTab = 0;
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        if (sheets_[i].state == "visible") {
            activeTab = i;
            break;
        }
    }
    w.start("bookViews");
    w.start("workbookView", {{"activeTab", std::to_string(activeTab)}});
    w.end("workbookView");
    w.end("bookViews");
    w.start("sheets");
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        const Sheet& sheet = sheets_[i];
        // The 1-based position is both the sheetId and the preferred relationship id. The id that
        // rels.add returns is the one written.
        const std::string position = std::to_string(i + 1);
        const std::string id = rels.add(RelType::worksheet, OPC::relativePath(sheet.part, "xl/workbook.xml"), false,
                                        "rId" + position, "xl/workbook.xml");
        std::vector<XAttr> attrs{{"name", sheet.name}, {"sheetId", position}};
        if (sheet.state != "visible") attrs.push_back({"state", sheet.state});
        attrs.push_back({"r:id", id});
        w.start("sheet", attrs);
        w.end("sheet");
    }
    w.end("sheets");
    if (!definedNames_.empty()) {
        // Names are sorted by lowercased name. The stable sort keeps names of the same spelling,
        // such as one name scoped to several sheets, in insertion order.
        std::vector<std::pair<std::string, const Name*>> sorted;
        sorted.reserve(definedNames_.size());
        for (const Name& n : definedNames_) sorted.emplace_back(UnicodeText::lowercased(n.name), &n);
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        w.start("definedNames");
        for (const auto& [key, n] : sorted) {
            std::vector<XAttr> attrs{{"name", n->name}};
            if (n->localSheetId) attrs.push_back({"localSheetId", std::to_string(*n->localSheetId)});
            if (n->hidden) attrs.push_back({"hidden", "1"});
            attrs.insert(attrs.end(), n->extra.begin(), n->extra.end());
            w.start("definedName", attrs);
            w.text(n->text);
            w.end("definedName");
        }
        w.end("definedNames");
    }
    // fullCalcOnLoad asks the reader to recalculate on open. Calculation settings carried from a
    // source are appended after these two attributes.
    std::vector<XAttr> calc{{"calcId", "191029"}, {"fullCalcOnLoad", "1"}};
    if (calcSettings_) calc.insert(calc.end(), calcSettings_->begin(), calcSettings_->end());
    w.start("calcPr", calc);
    w.end("calcPr");
    w.end("workbook");
    return std::move(w.buf);
}

void OutputWorkbook::finish() {
    if (const std::int64_t n = sst_.truncated; n > 0) {
        note(ReportNote::Severity::warning, std::nullopt,
             std::to_string(n) + " text value" + (n == 1 ? "" : "s") +
                 " held more than Excel's limit of 32,767 characters per cell (the file was written by another "
                 "program) and " +
                 (n == 1 ? "was" : "were") + " cut. Excel would otherwise ask to repair the file.");
    }
    if (const std::int64_t n = styles_.formatsOverCap(); n > 0) {
        note(ReportNote::Severity::warning, std::nullopt,
             "Excel holds at most 64,000 cell formats and these files have more. " + std::to_string(n) + " format" +
                 (n == 1 ? "" : "s") + " " + (n == 1 ? "was" : "were") +
                 " replaced by the nearest existing format (same number format or font), so some cells may look "
                 "slightly different.");
    }
    // Guarantees a visible sheet before workbookXML picks the active tab: if hasNoVisibleSheet()
    // holds, the first sheet is made visible.
    if (hasNoVisibleSheet() && !sheets_.empty()) sheets_.front().state = "visible";

    // Shared strings are streamed through a callback instead of addPart, so written_ and the
    // override are recorded by hand here.
    zip_.addEntry("xl/sharedStrings.xml", [this](ZipSink& sink) { sst_.writeTo(sink); });
    written_.insert("xl/sharedstrings.xml");
    overrides_["xl/sharedStrings.xml"] = std::string(CT::sharedStrings);

    addPart("xl/styles.xml", fixedStylesData_ ? *fixedStylesData_ : styles_.dest().xml());
    overrides_["xl/styles.xml"] = std::string(CT::styles);

    if (themeData_) {
        // Completed with the script fonts it lacks; as it came when complete or unreadable.
        addPart("xl/theme/theme1.xml", SourceWorkbook::themeXML(*themeData_).value_or(*themeData_));
        overrides_["xl/theme/theme1.xml"] = std::string(CT::theme);
    }

    // workbookXML must fill rels first so that sheets hold rId1 through rIdn.
    Relationships rels;
    addPart("xl/workbook.xml", workbookXML(rels));
    overrides_["xl/workbook.xml"] = std::string(CT::workbook);

    const std::size_t n = sheets_.size();
    // The ids follow the sheets: with 3 sheets, styles get rId4, shared strings rId5 and the theme
    // rId6.
    rels.add(RelType::styles, "styles.xml", false, "rId" + std::to_string(n + 1), "xl/workbook.xml");
    rels.add(RelType::sharedStrings, "sharedStrings.xml", false, "rId" + std::to_string(n + 2), "xl/workbook.xml");
    if (themeData_) rels.add(RelType::theme, "theme/theme1.xml", false, "rId" + std::to_string(n + 3), "xl/workbook.xml");
    addPart("xl/_rels/workbook.xml.rels", rels.xml());

    Relationships root;
    root.add(RelType::officeDocument, "xl/workbook.xml", false, "rId1", "");
    addPart("_rels/.rels", root.xml());

    // Set here even if finishSheet already set them, so the package always declares rels and xml
    // defaults.
    defaults_["rels"] = std::string(CT::relationships);
    defaults_["xml"] = std::string(CT::xml);
    addPart("[Content_Types].xml", ContentTypes::xml(defaults_, overrides_));
    // Adds nothing after this: zip_.finish closes the package.
    zip_.finish();
}

} // namespace Corvalen
