// Opening a source workbook: the package, the workbook part, its relationships, theme and styles.
#include "workbook/SourceWorkbook.h"

#include "platform/UnicodeText.h"
#include "base/CorvalenError.h"
#include "base/CorvalenLimits.h"
#include "workbook/RelType.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace Corvalen {

namespace {

// A workbook root whose xmlns attribute (any prefix) has exactly this value is refused as
// unsupported before anything else in the part is read.
constexpr std::string_view betaNamespace = "http://schemas.microsoft.com/office/excel/2006/2";

// Only these calcPr attributes are copied into calcSettings_; any other calcPr attribute is
// dropped.
constexpr std::array<std::string_view, 9> keptCalcSettings = {
    "calcMode",      "iterate",        "iterateCount",          "iterateDelta", "fullPrecision",
    "refMode",       "concurrentCalc", "concurrentManualCount", "forceFullCalc",
};

// An optional sign and decimal digits, nothing else, within 64 bits.
std::optional<std::int64_t> decimalInteger(const std::optional<std::string>& text) {
    // Example: "+12" gives 12, "-0" gives 0, while "", "+", " 12", "1.0" and "12x" give nothing.
    if (!text || text->empty()) return std::nullopt;
    std::string_view s = *text;
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // from_chars on an unsigned type takes no sign, and this check also refuses a second sign such
    // as "+-5".
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    // A number beyond 64 unsigned bits sets ec to result_out_of_range, so it gives nothing rather
    // than a wrapped value.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    constexpr std::uint64_t maxPositive = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > maxPositive + 1) return std::nullopt;
        // "-9223372036854775808" has magnitude INT64_MAX + 1, which negating as int64 cannot
        // produce, so it maps straight to INT64_MIN.
        return magnitude == maxPositive + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > maxPositive) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

// Only "1" and "true" count; "TRUE", "0" and an absent attribute are all false.
bool isTrue(const std::optional<std::string>& value) { return value && (*value == "1" || *value == "true"); }

// Comparing the lower-cased entry name finds the VBA project under any letter case.
bool isVBAProjectName(std::string_view name) { return UnicodeText::lowercased(name) == "xl/vbaproject.bin"; }

} // namespace

SourceWorkbook::SourceWorkbook(std::unique_ptr<OPCPackage> package) : package_(std::move(package)) {}

std::shared_ptr<SourceWorkbook> SourceWorkbook::open(const std::filesystem::path& url) {
    // The constructor is private, so make_shared cannot reach it. If readWorkbookPart throws, the
    // shared_ptr still frees the book and its package.
    std::shared_ptr<SourceWorkbook> book(new SourceWorkbook(std::make_unique<OPCPackage>(url)));
    book->readWorkbookPart();
    return book;
}

void SourceWorkbook::readWorkbookPart() {
    const OPCPackage& pkg = *package_;
    const std::string& file = pkg.fileName();
    const XElement root = pkg.element(pkg.workbookPart());

    for (const XAttr& a : root.attrs())
        if (a.name.starts_with("xmlns") && a.value == betaNamespace)
            throw CorvalenError::unsupported(file + " was saved by a beta version of Excel 2007 and is not a valid "
                                                    ".xlsx file.",
                                             "Open it in Excel, save it as .xlsx and add it again.")
                .naming(file);

    // The relationships must be read before the sheets, whose r:id values resolve through them.
    workbookRels_ = pkg.relationships(pkg.workbookPart());

    if (const auto sheets = root.child("sheets")) {
        std::int64_t i = 0;
        for (const XElement& e : sheets->children("sheet")) {
            // The index advances for every sheet element, skipped ones included. Example: a third
            // element without a usable sheetId gets sheetId 3 even if the first was skipped.
            const std::int64_t index = i++;
            const std::optional<std::string> name = e.attr("name");
            const std::optional<std::string> relId = e.localAttr("id");
            const Relationship* rel = relId ? workbookRels_.withId(*relId) : nullptr;
            // A sheet without a name, an id, a relationship, a relationship part or a package part
            // is listed as skipped rather than failing the open.
            if (!name || !rel || !rel->part || !pkg.hasPart(*rel->part)) {
                skippedSheets_.push_back({name.value_or("(unnamed)"), "its part is missing"});
                continue;
            }
            SheetRef sheet;
            sheet.name = *name;
            sheet.relId = *relId;
            sheet.part = *rel->part;
            sheet.kind = rel->type == RelType::worksheet    ? SheetRef::Kind::worksheet
                         : rel->type == RelType::chartsheet ? SheetRef::Kind::chartsheet
                                                            : SheetRef::Kind::other;
            sheet.sheetId = decimalInteger(e.attr("sheetId")).value_or(index + 1);
            sheet.state = e.attr("state").value_or("visible");
            sheet.index = index;
            sheets_.push_back(std::move(sheet));
        }
    }

    if (const auto names = root.child("definedNames")) {
        for (const XElement& e : names->children("definedName")) {
            DefinedName dn;
            bool named = false;
            // Only the first name attribute names the item; later ones are neither used nor kept
            // as extra attributes.
            for (XAttr& a : e.attrs()) {
                if (a.name == "name") {
                    if (!named) dn.name = a.value;
                    named = true;
                } else if (a.name != "localSheetId" && a.name != "hidden") {
                    dn.extraAttrs.push_back(std::move(a));
                }
            }
            // A definedName without a name attribute is dropped entirely.
            if (!named) continue;
            dn.localSheetId = decimalInteger(e.attr("localSheetId"));
            dn.hidden = isTrue(e.attr("hidden"));
            dn.formula = e.text();
            definedNames_.push_back(std::move(dn));
        }
    }

    if (const auto pr = root.child("workbookPr")) date1904_ = isTrue(pr->attr("date1904"));
    hasPivotCaches_ = root.child("pivotCaches").has_value();
    if (const auto calc = root.child("calcPr")) {
        for (XAttr& a : calc->attrs())
            if (std::find(keptCalcSettings.begin(), keptCalcSettings.end(), a.name) != keptCalcSettings.end())
                calcSettings_.push_back(std::move(a));
    }
    // Protection counts when either lockStructure or lockWindows is set.
    if (const auto protection = root.child("workbookProtection"))
        hasWorkbookProtection_ = isTrue(protection->attr("lockStructure")) || isTrue(protection->attr("lockWindows"));

    // Takes the first relationship of the type; one whose part is empty gives nothing, as if
    // absent.
    const auto internalPart = [this](std::string_view type) -> std::optional<std::string> {
        const Relationship* r = workbookRels_.first(type);
        return r ? r->part : std::nullopt;
    };
    stylesPart_ = internalPart(RelType::styles);
    sstPart_ = internalPart(RelType::sharedStrings);
    themePart_ = internalPart(RelType::theme);
    for (const Relationship& r : workbookRels_.items)
        if (r.type == RelType::externalLink && r.part) externalLinkParts_.push_back(*r.part);

    hasVBA_ = workbookRels_.first(RelType::vbaProject) != nullptr;
    // A VBA project entry counts even without a relationship, whether the ZIP reader read it or
    // set it aside as raw-only.
    for (const ZipArchive::Entry& e : pkg.zip().entries())
        if (!hasVBA_ && isVBAProjectName(e.name)) hasVBA_ = true;
    for (const ZipArchive::Entry& e : pkg.zip().rawOnly())
        if (!hasVBA_ && isVBAProjectName(e.name)) hasVBA_ = true;

    // The built-in theme stays when the part is absent, when Theme::read gives nothing, or when it
    // throws CorvalenError.
    theme_ = Theme::builtIn();
    if (themePart_ && pkg.hasPart(*themePart_)) {
        try {
            if (auto read = Theme::read(pkg.partData(*themePart_, OPCPackage::wholePartCap))) theme_ = std::move(*read);
        } catch (const CorvalenError&) {
            // An unreadable theme gives the built-in one.
        }
    }

    // Styles load after the theme because StyleBook::load is given theme_; without a styles part
    // it loads from no data.
    if (stylesPart_ && pkg.hasPart(*stylesPart_))
        styles_ = StyleBook::load(pkg.partData(*stylesPart_, OPCPackage::wholePartCap), theme_, file + ": styles");
    else
        styles_ = StyleBook::load(std::nullopt, theme_, file + ": styles");
}

std::vector<SheetRef> SourceWorkbook::worksheets() const {
    std::vector<SheetRef> out;
    for (const SheetRef& s : sheets_)
        if (s.kind == SheetRef::Kind::worksheet) out.push_back(s);
    return out;
}

std::optional<SheetRef> SourceWorkbook::sheetNamed(std::string_view name) const {
    // Names match when their UnicodeText::textKey values are equal, and the first such sheet in
    // workbook order wins.
    const std::string key = UnicodeText::textKey(name);
    for (const SheetRef& s : sheets_)
        if (UnicodeText::textKey(s.name) == key) return s;
    return std::nullopt;
}

std::shared_ptr<const SharedStringList> SourceWorkbook::sharedStringTable() const {
    // A throwing read leaves sstCache_ empty, so the next call reads the part again.
    if (sstCache_) return sstCache_;
    SharedStringList items;
    // A part that is named and present is read under the item and byte limits from CorvalenLimits.
    if (sstPart_ && package_->hasPart(*sstPart_)) {
        items = SharedStrings::read(*package_, *sstPart_, CorvalenLimits::maxSharedStrings,
                                    CorvalenLimits::maxSharedStringBytes);
    } else if (sstPart_) {
        // Cells name items of a part that is there but was refused: reading none would blank
        // every text cell.
        if (const ZipArchive::Skipped* refused = package_->zip().setAside(*sstPart_))
            throw CorvalenError::corrupt(package_->partLabel(*sstPart_), refused->reason);
    }
    // A named part that is neither present nor set aside, or no named part at all, caches an empty
    // list.
    sstCache_ = std::make_shared<const SharedStringList>(std::move(items));
    return sstCache_;
}

// True when a VBA project was found at open or the package reports the workbook part as
// macro-enabled.
bool SourceWorkbook::isMacroEnabled() const { return hasVBA_ || package_->isMacroEnabled(); }

} // namespace Corvalen
