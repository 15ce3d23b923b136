// engine-probe workbook FILE: the model of a source workbook.
// engine-probe inspect FILE: the workbook inspection, its error included.
#include "probe/Probe.h"

#include "workbook/SourceWorkbook.h"
#include "workbook/WorkbookInspection.h"

namespace Corvalen::Probe {

namespace {

// The return after the switch covers a value outside the three named kinds.
const char* kindName(SheetRef::Kind kind) {
    switch (kind) {
    case SheetRef::Kind::worksheet: return "worksheet";
    case SheetRef::Kind::chartsheet: return "chartsheet";
    case SheetRef::Kind::other: return "other";
    }
    return "other";
}

// An empty optional prints as JSON null, so each record keeps the same keys whether or not the
// value is set.
template <class T>
nlohmann::json orNull(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Sheets, defined names and skipped parts are listed in the order the workbook returns them,
// beside its 1904 date flag and macro flag.
nlohmann::json workbook(const Args& args) {
    if (args.size() != 1) throw UsageError("one file expected");
    const std::shared_ptr<SourceWorkbook> wb = SourceWorkbook::open(args[0]);
    nlohmann::json sheets = nlohmann::json::array();
    for (const SheetRef& s : wb->sheets())
        sheets.push_back({{"name", s.name}, {"state", s.state}, {"kind", kindName(s.kind)}, {"part", s.part}});
    nlohmann::json names = nlohmann::json::array();
    for (const DefinedName& n : wb->definedNames())
        names.push_back(
            {{"name", n.name}, {"localSheet", orNull(n.localSheetId)}, {"hidden", n.hidden}, {"value", n.formula}});
    nlohmann::json skipped = nlohmann::json::array();
    for (const SkippedPart& p : wb->skippedParts())
        skipped.push_back({{"name", p.name}, {"reason", p.reason}, {"rawCopyPossible", p.rawCopyPossible}});
    return {{"sheets", sheets},
            {"definedNames", names},
            {"date1904", wb->date1904()},
            {"macroEnabled", wb->isMacroEnabled()},
            {"skippedParts", skipped}};
}

// The inspection's own error is printed as its description under "error", or as null when it holds
// none.
nlohmann::json inspect(const Args& args) {
    if (args.size() != 1) throw UsageError("one file expected");
    const WorkbookInspection result = WorkbookInspection::inspect(args[0]);
    nlohmann::json sheets = nlohmann::json::array();
    for (const WorkbookInspection::Sheet& s : result.sheets)
        sheets.push_back({{"name", s.name},
                          {"state", s.state},
                          {"isWorksheet", s.isWorksheet},
                          {"dimension", orNull(s.dimension)},
                          {"approxRows", orNull(s.approxRows)}});
    // The result echoes the file, its sheets, the detected features and the macro flag.
    return {{"file", result.file},
            {"sheets", sheets},
            {"features", result.features},
            {"isMacroEnabled", result.isMacroEnabled},
            {"error", result.error ? nlohmann::json(result.error->description()) : nlohmann::json(nullptr)}};
}

// File-scope registrars add both commands when the probe starts, each taking one FILE.
const Registrar workbookCommand("workbook", "FILE", &workbook);
const Registrar inspectCommand("inspect", "FILE", &inspect);

} // namespace

} // namespace Corvalen::Probe
