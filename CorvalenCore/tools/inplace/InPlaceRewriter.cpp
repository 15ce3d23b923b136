/*
 * Builds an InPlaceRewriter and gives it small helpers. The constructor refuses a source that
 * would copy incompletely, and it loads the shared strings before the output package exists. note
 * keeps the report free of repeated entries, and selectedWorksheets picks the worksheets a tool
 * works on.
 */
#include "tools/inplace/InPlaceRewriter.h"

#include "base/CorvalenError.h"

#include <utility>

namespace Corvalen {

namespace {

// Refuses a copy that would silently miss a part the package still names, then loads the shared
// strings, all before the output file exists.
std::shared_ptr<SourceWorkbook> checkedSource(std::shared_ptr<SourceWorkbook> source) {
    // A lost referenced part throws corrupt here, before any file is created.
    if (const std::optional<LostPart> lost = source->lostReferencedPart())
        throw CorvalenError::corrupt(source->fileName(), "part " + lost->part + " could not be read safely (" +
                                                             lost->reason + "), so a copy would be incomplete");
    (void)source->sharedStringTable();
    return source;
}

// A copy, so formats added by hooks through the merger leave the source's style book unchanged.
std::shared_ptr<StyleBook> copiedStyles(const SourceWorkbook& source) { return source.styles()->copy(); }


} // namespace

// Members are initialised in declaration order (src, merger, sst, zip), so the output package is
// created only after every check has passed.
InPlaceRewriter::InPlaceRewriter(std::shared_ptr<SourceWorkbook> source, const FileCalls::FilePlace& url)
    : src(checkedSource(std::move(source))), merger(copiedStyles(*src)), sst(src->sharedStringTable()), zip(url) {}

void InPlaceRewriter::note(ReportNote::Severity severity, std::optional<std::string> sheet, std::string message) {
    ReportNote n{severity, src->fileName(), std::move(sheet), std::move(message)};
    if (!ReportNote::isListed(notes, n)) notes.push_back(std::move(n));
}

std::vector<SheetRef> selectedWorksheets(const SourceWorkbook& workbook,
                                         const std::optional<std::set<std::string>>& names) {
    // Absent names choose every worksheet, while an empty set chooses none.
    std::vector<SheetRef> chosen;
    for (SheetRef& sheet : workbook.worksheets())
        if (!names || names->contains(sheet.name)) chosen.push_back(std::move(sheet));
    return chosen;
}

} // namespace Corvalen
