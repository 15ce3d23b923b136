#pragma once

#include "package/XAttr.h"
#include "workbook/OPCPackage.h"
#include "workbook/Relationships.h"
#include "workbook/SharedStrings.h"
#include "workbook/StyleBook.h"
#include "workbook/Theme.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

// One sheet of a workbook, in workbook order.
struct SheetRef {
    enum class Kind : std::uint8_t { worksheet, chartsheet, other };

    std::string name;
    std::int64_t sheetId = 0; // index + 1 when absent or not a decimal integer
    std::string relId;
    std::string part;
    std::string state; // as written; "visible" when absent
    Kind kind = Kind::worksheet;
    std::int64_t index = 0; // position among all sheet elements, skipped ones included

    friend bool operator==(const SheetRef&, const SheetRef&) = default;
};

struct DefinedName {
    std::string name;
    std::optional<std::int64_t> localSheetId;
    bool hidden = false;
    std::vector<XAttr> extraAttrs; // every attribute but name, localSheetId and hidden
    std::string formula;           // entities decoded

    friend bool operator==(const DefinedName&, const DefinedName&) = default;
};

struct SkippedSheet {
    std::string name;
    std::string why;

    friend bool operator==(const SkippedSheet&, const SkippedSheet&) = default;
};

// An entry the ZIP reader set aside, and whether its stored bytes can still be copied.
struct SkippedPart {
    std::string name;
    std::string reason;
    bool rawCopyPossible = false;

    friend bool operator==(const SkippedPart&, const SkippedPart&) = default;
};

// A set-aside entry that cannot be copied and that the package still refers to.
struct LostPart {
    std::string part;
    std::string reason;

    friend bool operator==(const LostPart&, const LostPart&) = default;
};

// One input workbook opened for reading: its package, sheets, defined names, date system, theme
// and style book, the paths of its shared parts and a few feature flags. Opening reads only the
// workbook part, its relationships, the theme and the styles; everything else is read on demand.
// Held through shared_ptr; the file stays open until the last holder lets go.
class SourceWorkbook {
public:
    // Throws CorvalenError.
    static std::shared_ptr<SourceWorkbook> open(const std::filesystem::path& url);
    SourceWorkbook(const SourceWorkbook&) = delete;
    SourceWorkbook& operator=(const SourceWorkbook&) = delete;

    const OPCPackage& package() const { return *package_; }
    const std::vector<SheetRef>& sheets() const { return sheets_; }
    const std::vector<DefinedName>& definedNames() const { return definedNames_; }
    bool date1904() const { return date1904_; }
    const Theme& theme() const { return theme_; }
    const std::shared_ptr<StyleBook>& styles() const { return styles_; }
    const Relationships& workbookRels() const { return workbookRels_; }
    const std::optional<std::string>& stylesPart() const { return stylesPart_; }
    const std::optional<std::string>& sstPart() const { return sstPart_; }
    const std::optional<std::string>& themePart() const { return themePart_; }
    const std::vector<std::string>& externalLinkParts() const { return externalLinkParts_; }
    bool hasPivotCaches() const { return hasPivotCaches_; }
    bool hasVBA() const { return hasVBA_; }
    bool hasWorkbookProtection() const { return hasWorkbookProtection_; }
    const std::vector<XAttr>& calcSettings() const { return calcSettings_; }
    const std::vector<SkippedSheet>& skippedSheets() const { return skippedSheets_; }

    // The sheets of kind worksheet, in workbook order.
    std::vector<SheetRef> worksheets() const;
    // The first sheet with exactly this name.
    std::optional<SheetRef> sheetNamed(std::string_view name) const;
    // The shared-string items in document order, read on the first call and kept. Throws
    // CorvalenError; a failed read is tried again at the next call. A workbook without a
    // shared-strings part has none; a part the ZIP reader set aside is refused with its reason,
    // never read as empty.
    const SharedStringList& sharedStrings() const { return *sharedStringTable(); }
    // The same list, for holders that may outlive this call (sheet grids, bindings): one list per
    // workbook, however many hold it.
    std::shared_ptr<const SharedStringList> sharedStringTable() const;
    // hasVBA, or the workbook part's macro-enabled content type.
    bool isMacroEnabled() const;
    const std::filesystem::path& url() const { return package_->url(); }
    const std::string& fileName() const { return package_->fileName(); }

    // Queries that read the package again and never throw.
    std::vector<SkippedPart> skippedParts() const;
    std::optional<LostPart> lostReferencedPart() const;
    // Lower-cased names of the tables on the given sheets.
    std::set<std::string> tableNames(const std::vector<SheetRef>& sheets) const;
    std::set<std::string> allTableNames() const;
    // Whether an external link is a DDE or OLE link; computed once.
    bool hasDDELinks();
    // A theme part re-rendered with its script fonts completed; nothing when it does not parse or
    // lacked nothing.
    static std::optional<std::string> themeXML(std::string_view themeBytes);

private:
    explicit SourceWorkbook(std::unique_ptr<OPCPackage> package);
    void readWorkbookPart();

    std::unique_ptr<OPCPackage> package_;
    std::vector<SheetRef> sheets_;
    std::vector<DefinedName> definedNames_;
    bool date1904_ = false;
    Theme theme_;
    std::shared_ptr<StyleBook> styles_;
    Relationships workbookRels_;
    std::optional<std::string> stylesPart_;
    std::optional<std::string> sstPart_;
    std::optional<std::string> themePart_;
    std::vector<std::string> externalLinkParts_;
    bool hasPivotCaches_ = false;
    bool hasVBA_ = false;
    bool hasWorkbookProtection_ = false;
    std::vector<XAttr> calcSettings_;
    std::vector<SkippedSheet> skippedSheets_;
    mutable std::shared_ptr<const SharedStringList> sstCache_; // filled on first use
    std::optional<bool> ddeCache_;
};

} // namespace Corvalen
