/*
 * Assembles one output workbook from several source workbooks. The constructors set up the zip
 * writer, the style book, the date system and the theme. bind attaches each source: it records
 * notes about features that were dropped or converted, maps the source's styles and works out the
 * date shift. Sheets go into sequentially numbered parts, newPartName picks unused names for
 * copied parts, and registerContentType decides whether a part is covered by an extension default
 * or needs an override. Notes are deduplicated through noteIndex_, a hash set of positions in
 * notes_.
 */
#include "output/OutputWorkbook.h"

#include "platform/UnicodeText.h"
#include "workbook/ContentTypeNames.h"
#include "base/CorvalenError.h"
#include "base/CorvalenLimits.h"
#include "base/VisibleText.h"
#include "workbook/SourceWorkbook.h"
#include "workbook/StyleBook.h"

#include <algorithm>
#include <set>

namespace Corvalen {

namespace {

// Lowercases ASCII letters only; every other byte is kept.
std::string lowerASCII(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
}

// The key of a calculation setting for comparing two sets of them.
std::set<std::string> settingKeys(const std::vector<XAttr>& attrs) {
    std::set<std::string> keys;
    // Settings are compared as sets of "name=value", so their order does not matter and repeated
    // settings collapse into one.
    for (const XAttr& a : attrs) keys.insert(a.name + "=" + a.value);
    return keys;
}

} // namespace

OutputWorkbook::OutputWorkbook(const FileCalls::FilePlace& url, std::shared_ptr<StyleBook> dest, bool date1904,
                               std::optional<std::string> themeData)
    : zip_(url), styles_(std::move(dest)), date1904_(date1904), themeData_(std::move(themeData)) {
    // Caps the number of new shared strings this output may add at maxNewStrings.
    sst_.maxNew = maxNewStrings;
}

std::unique_ptr<OutputWorkbook> OutputWorkbook::init(const FileCalls::FilePlace& url, const StyleBook& base,
                                                     bool date1904, std::optional<std::string> themeData) {
    // The copy comes first: a failure then leaves no file behind.
    std::shared_ptr<StyleBook> dest = base.copy();
    return std::unique_ptr<OutputWorkbook>(new OutputWorkbook(url, std::move(dest), date1904, std::move(themeData)));
}

std::unique_ptr<OutputWorkbook> OutputWorkbook::initSharingStyles(const FileCalls::FilePlace& url,
                                                                  std::shared_ptr<StyleBook> styles,
                                                                  std::optional<std::string> stylesData, bool date1904,
                                                                  std::optional<std::string> themeData) {
    auto workbook =
        std::unique_ptr<OutputWorkbook>(new OutputWorkbook(url, std::move(styles), date1904, std::move(themeData)));
    // The caller supplies the styles part as fixed text; init leaves it empty.
    workbook->fixedStylesData_ = std::move(stylesData);
    return workbook;
}

namespace {

// Hashes what note equality compares: the canonical key of well-formed text, the bytes otherwise.
std::size_t noteTextHash(std::string_view t) {
    const std::hash<std::string_view> bytes;
    // Text that is already its own key, and text that is not valid UTF-8, is hashed as raw bytes
    // without any conversion.
    if (UnicodeText::isTextKey(t) || !UnicodeText::isValidUTF8(t)) return bytes(t);
    return bytes(UnicodeText::textKey(t));
}

} // namespace

// noteIndex_ stores positions, so the hash reads the note at that position in notes_. It combines
// message, file, sheet and severity by multiplying by 31. An absent sheet adds 0, and a present
// one adds its hash plus 1.
std::size_t OutputWorkbook::NoteHash::operator()(std::size_t position) const {
    const ReportNote& n = (*notes)[position];
    const auto text = noteTextHash;
    std::size_t h = text(n.message);
    h = h * 31 + text(n.file);
    h = h * 31 + (n.sheet ? text(*n.sheet) + 1 : 0);
    return h * 31 + static_cast<std::size_t>(n.severity);
}

void OutputWorkbook::note(ReportNote::Severity severity, std::optional<std::string> sheet, std::string message) {
    // The candidate is tried in place and taken back when an equal note is listed.
    notes_.push_back(ReportNote{severity, currentFile_, std::move(sheet), visibleText(message)}); // messages embed outside names
    // The insert fails when an equal note is already listed. The candidate is the last element, so
    // popping it leaves the positions of earlier notes valid.
    if (!noteIndex_.insert(notes_.size() - 1).second) notes_.pop_back();
}

std::vector<ReportNote> OutputWorkbook::takeNotes() {
    std::vector<ReportNote> taken = std::move(notes_);
    // The moved-from vector is cleared explicitly, and the index is cleared with it because its
    // positions referred to the old notes.
    notes_.clear();
    noteIndex_.clear();
    return taken;
}

std::unique_ptr<SourceBinding> OutputWorkbook::bind(std::shared_ptr<SourceWorkbook> src) {
    SourceWorkbook& source = *src;
    // Every note from here on names this file, until the next bind.
    currentFile_ = source.fileName();
    // Protection is noted only once per output, whichever source it appears in.
    if (source.hasWorkbookProtection() && !protectionNoted_) {
        protectionNoted_ = true;
        note(ReportNote::Severity::dropped, std::nullopt,
             "Workbook structure protection (locked sheet order) was not copied: the result has other sheets. "
             "Protect the workbook again in Excel if you need it.");
    }
    if (source.hasDDELinks()) {
        note(ReportNote::Severity::warning, std::nullopt,
             "This file contains a DDE or OLE link (a link to another program). It was not copied. Excel asks "
             "before running such links, so check where the file came from.");
    }
    for (const SkippedPart& part : source.skippedParts()) {
        note(ReportNote::Severity::warning, std::nullopt,
             "Part " + part.name + " in this file was ignored (" + part.reason + ") and is not in the result.");
    }
    // The first source's styles are used directly as the destination book; each later source gets
    // a map from its styles into that book.
    std::unique_ptr<StyleMap> styleMap = first_ ? std::make_unique<StyleMap>(styles_.destBook())
                                               : std::make_unique<StyleMap>(source.styles(), styles_);
    first_ = false;
    double dateShift = 0;
    // The two date systems are 1462 days apart. A 1904 source going into a 1900 output is shifted
    // by +1462, and the reverse by −1462.
    if (source.date1904() != date1904_) dateShift = source.date1904() ? 1462 : -1462;
    // The first source's calculation settings are kept. A later source with different ones is
    // noted, but only once.
    if (!calcSettings_) {
        calcSettings_ = source.calcSettings();
    } else if (settingKeys(*calcSettings_) != settingKeys(source.calcSettings()) && !calcNoted_) {
        calcNoted_ = true;
        note(ReportNote::Severity::warning, std::nullopt,
             "These files calculate differently (iteration, manual calculation or precision as displayed). The "
             "settings of the first file were used.");
    }
    auto binding = std::make_unique<SourceBinding>(std::move(src), std::move(styleMap), dateShift, sst_);
    binding->sstSource = source.sharedStringTable();
    if (dateShift != 0) {
        note(ReportNote::Severity::converted, std::nullopt,
             std::string("This file uses the ") + (source.date1904() ? "1904" : "1900") +
                 " date system; its dates were shifted to match the first file's system.");
    }
    return binding;
}

void OutputWorkbook::addStreamedSheet(const std::string& name, SheetBody body) {
    // body is captured by reference, which holds only because add runs before addSheetEntry
    // returns.
    addSheetEntry(name, [&body](ZipFileWriter& zip, const std::string& part) {
        zip.addEntry(part, [&body](ZipSink& sink) { body(sink); });
    });
}

void OutputWorkbook::addSheetEntry(const std::string& name, FunctionRef<void(ZipFileWriter&, const std::string&)> add) {
    // Sheets are numbered by how many already exist, so the third sheet goes to sheet3.xml.
    const std::string part = "xl/worksheets/sheet" + std::to_string(sheets_.size() + 1) + ".xml";
    add(zip_, part);
    // Recorded under its case-insensitive key, so newPartName never hands out this name again.
    written_.insert(UnicodeText::caseInsensitiveKey(part));
    overrides_[part] = std::string(CT::worksheet);
    sheets_.push_back({name, part, "visible"});
}

bool OutputWorkbook::isReservedPartName(const std::string& key) const {
    // These parts are reserved in every output, whether or not they have been written yet.
    static const std::set<std::string> fixed = {"xl/sharedstrings.xml", "xl/styles.xml", "xl/theme/theme1.xml",
                                                "xl/workbook.xml"};
    return fixed.contains(key) || written_.contains(key);
}

std::string OutputWorkbook::newPartName(std::string_view sourcePart) {
    const std::size_t slash = sourcePart.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : sourcePart.substr(0, slash);
    const std::string_view file = slash == std::string_view::npos ? sourcePart : sourcePart.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    std::string_view stem = dot == std::string_view::npos ? file : file.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : file.substr(dot + 1);
    while (!stem.empty() && stem.back() >= '0' && stem.back() <= '9') stem.remove_suffix(1);
    // Every number after xl/worksheets/sheet belongs to a sheet this output may still add.
    std::string ownStem(stem);
    // A source part such as xl/worksheets/sheet7.xml gets the stem "sheet_", so its copies become
    // sheet_1.xml and so on and never take a sheetN.xml name.
    if (lowerASCII(folder) == "xl/worksheets" && lowerASCII(stem) == "sheet" && lowerASCII(ext) == "xml") ownStem += "_";
    stem = ownStem;

    const std::string key = lowerASCII(folder) + "/" + std::string(stem) + "." + std::string(ext);
    // Numbering continues per folder, stem and extension across calls. Copying xl/media/image3.png
    // twice gives image1.png and then image2.png, unless those names are reserved.
    std::int64_t n = counters_[key];
    std::string name;
    do {
        ++n;
        name.clear();
        if (!folder.empty()) {
            name += folder;
            name += '/';
        }
        name += stem;
        name += std::to_string(n);
        if (!ext.empty()) {
            name += '.';
            name += ext;
        }
    } while (isReservedPartName(UnicodeText::caseInsensitiveKey(name)));
    counters_[key] = n;
    return name;
}

void OutputWorkbook::registerContentType(const std::string& outPart, std::optional<std::string> type,
                                         const OPCPackage* srcPackage, std::optional<std::string_view> srcPart) {
    // The type is looked up under the source part's name when one is given, because the output
    // part may have been renamed.
    const std::string_view lookup = srcPart ? *srcPart : std::string_view(outPart);
    const bool given = type.has_value();
    if (!given) {
        if (srcPackage == nullptr) return;
        type = srcPackage->contentTypes().contentType(lookup);
        if (!type) return;
    }
    bool sourceOverride = false;
    if (srcPackage != nullptr) {
        // The source's overrides are searched without regard to case.
        const std::string key = UnicodeText::lowercased(lookup);
        for (const auto& entry : srcPackage->contentTypes().overrides) {
            if (UnicodeText::lowercased(entry.first) == key) {
                sourceOverride = true;
                break;
            }
        }
    }
    // An explicitly given type, or one the source set as an override, always becomes an override
    // here.
    if (given || sourceOverride) {
        overrides_[outPart] = *type;
        return;
    }
    const std::size_t slash = outPart.rfind('/');
    const std::size_t dot = outPart.rfind('.');
    const std::string ext =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : lowerASCII(outPart.substr(dot + 1));
    // A default that another source (or the package itself) already gave this extension with
    // another type stays; this part gets an override of its own.
    std::optional<std::string> existing;
    if (auto it = defaults_.find(ext); it != defaults_.end()) existing = it->second;
    else if (ext == "xml") existing = std::string(CT::xml);
    else if (ext == "rels") existing = std::string(CT::relationships);
    if (existing && *existing != *type) {
        overrides_[outPart] = *type;
        return;
    }
    // Otherwise this type becomes the default for its extension.
    defaults_[ext] = *type;
}

bool OutputWorkbook::hasNoVisibleSheet() const {
    // True when no sheet is "visible", including when there are no sheets at all.
    return std::none_of(sheets_.begin(), sheets_.end(), [](const Sheet& s) { return s.state == "visible"; });
}

} // namespace Corvalen
