// engine-probe generate OUTDIR NAME: reads {"sheets":[{"name": N, "rows": [[cell, ...], ...],
// "headerRow": B, "widths": [W, ...]}]} on stdin, where a cell is a number, a string, true/false,
// null or {"date": SERIAL}; writes a workbook of generated sheets and commits it as NAME.xlsx in
// OUTDIR. Prints {"path": P, "notes": [...], "sheets": [{"name", "rowsBeyond", "cellsBeyond",
// "textsCut"}]}. Booleans are written as the texts TRUE and FALSE (a generated cell is a text, a
// number or blank); dates are numbers in the format yyyy-mm-dd, or yyyy-mm-dd hh:mm:ss when the
// serial has a time; a header row is bold, frozen and carries the auto-filter.

#include "probe/Probe.h"

#include "probe/ReportJson.h"

#include "output/OutputFiles.h"
#include "output/OutputWorkbook.h"
#include "base/CorvalenError.h"
#include "workbook/StyleBook.h"
#include "workbook/Theme.h"

#include <cmath>

namespace Corvalen {

namespace {

struct Styles {
    std::int32_t date = 0;
    std::int32_t dateTime = 0;
    std::int32_t header = 0;
};

GenCell cellOf(const nlohmann::json& value, bool header, const Styles& styles, std::string& holder) {
    const std::int32_t textStyle = header ? styles.header : 0;
    if (value.is_null()) return GenCell::blank();
    if (value.is_boolean()) return GenCell::ofText(value.get<bool>() ? "TRUE" : "FALSE", textStyle);
    if (value.is_number()) return GenCell::ofNumber(value.get<double>(), textStyle);
    if (value.is_string()) {
        holder = value.get<std::string>();
        return GenCell::ofText(holder, textStyle);
    }
    if (value.is_object() && value.contains("date") && value["date"].is_number()) {
        const double serial = value["date"].get<double>();
        return GenCell::ofNumber(serial, serial == std::floor(serial) ? styles.date : styles.dateTime);
    }
    throw Probe::UsageError("a cell is a number, a string, true, false, null or {\"date\": SERIAL}");
}

nlohmann::json generate(const Probe::Args& args) {
    if (args.size() != 2) throw Probe::UsageError("expected OUTDIR NAME");
    const std::filesystem::path folder = args[0];
    nlohmann::json input;
    try {
        input = nlohmann::json::parse(Probe::readStdin());
    } catch (const nlohmann::json::exception&) {
        throw Probe::UsageError("stdin is not a JSON document");
    }
    if (!input.is_object() || !input.contains("sheets") || !input["sheets"].is_array())
        throw Probe::UsageError("expected {\"sheets\": [...]} on stdin");

    OutputFiles::prepareFolder(folder);
    const auto temp = OutputFiles::temporaryURL(folder);
    const std::shared_ptr<StyleBook> base = StyleBook::load(std::nullopt, Theme::builtIn(), "styles");
    std::unique_ptr<OutputWorkbook> workbook = OutputWorkbook::init(temp, *base, false, std::nullopt);
    nlohmann::json sheetCounts = nlohmann::json::array();
    try {
        Styles styles;
        styles.date = static_cast<std::int32_t>(workbook->styles().derivedXf(0, "yyyy-mm-dd", std::nullopt, false, false));
        styles.dateTime =
            static_cast<std::int32_t>(workbook->styles().derivedXf(0, "yyyy-mm-dd hh:mm:ss", std::nullopt, false, false));
        styles.header = static_cast<std::int32_t>(workbook->styles().derivedXf(0, std::nullopt, std::nullopt, true, false));
        for (const nlohmann::json& sheet : input["sheets"]) {
            const std::string name = workbook->uniqueSheetName(sheet.value("name", std::string()));
            const nlohmann::json rows = sheet.value("rows", nlohmann::json::array());
            const bool headerRow = sheet.value("headerRow", false);
            const std::vector<double> widths = sheet.value("widths", std::vector<double>());
            const std::int64_t filterColumns =
                headerRow && !rows.empty() && rows[0].is_array() ? static_cast<std::int64_t>(rows[0].size()) : 0;
            auto producer = [&](OutputWorkbook::RowCallback emit) {
                std::vector<GenCell> cells;
                std::vector<std::string> texts;
                bool first = true;
                for (const nlohmann::json& row : rows) {
                    if (!row.is_array()) throw Probe::UsageError("a row is a list of cells");
                    cells.clear();
                    texts.assign(row.size(), std::string());
                    for (std::size_t i = 0; i < row.size(); ++i)
                        cells.push_back(cellOf(row[i], first && headerRow, styles, texts[i]));
                    emit(cells);
                    first = false;
                }
            };
            const OutputWorkbook::GeneratedCounts counts =
                workbook->addGeneratedSheet(name, widths, headerRow ? 1 : 0, filterColumns, producer);
            sheetCounts.push_back({{"name", name},
                                   {"rowsBeyond", counts.rowsBeyond},
                                   {"cellsBeyond", counts.cellsBeyond},
                                   {"textsCut", counts.textsCut}});
        }
        workbook->finish();
    } catch (...) {
        workbook->zip().discard();
        throw;
    }
    const auto final = OutputFiles::commit(temp, folder, args[1], "xlsx", {});
    return {{"path", final.string()}, {"notes", Probe::notesJson(workbook->notes())}, {"sheets", sheetCounts}};
}

Probe::Registrar generateCommand("generate", "OUTDIR NAME < {\"sheets\": [...]}", &generate);

} // namespace

} // namespace Corvalen
