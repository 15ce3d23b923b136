#include "probe/Probe.h"

#include "text/CSV.h"
#include "text/TextParsing.h"

namespace Corvalen::Probe {

namespace {

using namespace TextParsing;

std::optional<Decimal> decimalOption(Args& args) {
    const std::string raw = takeOption(args, "--decimal");
    if (raw.empty()) return std::nullopt;
    if (raw == "." || raw == "dot") return Decimal::dot;
    if (raw == "," || raw == "comma") return Decimal::comma;
    throw UsageError("the decimal mark is . or ,");
}

std::string onlyArgument(const Args& args, const char* what) {
    if (args.size() != 1) throw UsageError(std::string("one ") + what + " expected");
    return args[0];
}

const char* markName(Decimal mark) { return mark == Decimal::dot ? "dot" : "comma"; }

// {"value", "isPercent", "decimals"}, or null when the text is no number.
nlohmann::json parseNumberCommand(const Args& arguments) {
    Args args = arguments;
    const Decimal mark = decimalOption(args).value_or(regionDecimal());
    const auto number = parseNumber(onlyArgument(args, "TEXT"), mark, NumberRules{});
    if (!number) return nullptr;
    return {{"value", number->value}, {"isPercent", number->isPercent}, {"decimals", number->decimals}};
}

// {"case": "exact", "y", "m", "d", "time"} or {"case": "ambiguous", "a", "b", "y", "time"}, or null.
// With --order the day and month are settled and the 1900-system serial is added.
nlohmann::json parseDateCommand(const Args& arguments) {
    Args args = arguments;
    const std::string order = takeOption(args, "--order");
    if (!order.empty() && order != "dmy" && order != "mdy" && order != "ymd")
        throw UsageError("the order is dmy, mdy or ymd");
    const auto date = parseDate(onlyArgument(args, "TEXT"));
    if (!date) return nullptr;

    nlohmann::json out;
    std::optional<CivilDate> resolved;
    double time = 0;
    if (const auto* exact = std::get_if<ExactDate>(&*date)) {
        out = {{"case", "exact"}, {"y", exact->y}, {"m", exact->m}, {"d", exact->d}, {"time", exact->time}};
        resolved = CivilDate{exact->y, exact->m, exact->d};
        time = exact->time;
    } else {
        const auto& numeric = std::get<AmbiguousDate>(*date);
        out = {{"case", "ambiguous"}, {"a", numeric.a}, {"b", numeric.b}, {"y", numeric.y}, {"time", numeric.time}};
        // A numeric date always writes its year last, so only day and month orders settle it.
        if (order == "dmy") resolved = CivilDate{numeric.y, numeric.b, numeric.a};
        else if (order == "mdy") resolved = CivilDate{numeric.y, numeric.a, numeric.b};
        time = numeric.time;
    }
    if (!order.empty()) {
        out["resolved"] = resolved ? nlohmann::json{{"y", resolved->y}, {"m", resolved->m}, {"d", resolved->d}}
                                   : nlohmann::json(nullptr);
        const auto serial = resolved ? excelSerial(resolved->y, resolved->m, resolved->d, false, time) : std::nullopt;
        out["serial"] = serial ? nlohmann::json(*serial) : nlohmann::json(nullptr);
    }
    return out;
}

std::string columnLetters(std::size_t position) {
    std::string letters;
    for (; position > 0; position = (position - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (position - 1) % 26));
    return letters;
}

// Per column of a delimited file: how its text would be read. "kind" is "text" (numbers stay
// text), "durations" or "converted" (values that read as numbers or dates become them); "format"
// is the number format of durations or the decimal mark numbers are read with; "dates" is the
// order numeric dates are read in.
nlohmann::json columnPlanCommand(const Args& arguments) {
    Args args = arguments;
    const auto chosen = decimalOption(args);
    const CSV::LoadedFile loaded = CSV::loadFile(onlyArgument(args, "FILE"));

    // The header is the first record that holds a non-empty field; only non-empty fields count.
    std::vector<ColumnEvidence> evidence;
    bool headerSeen = false;
    CSV::readRecords(loaded.text, loaded.dialect.delimiter, CSV::maxFieldBytes, {}, [&](const CSVRecord& record) {
        bool anyField = false;
        for (std::string_view field : record) anyField = anyField || !field.empty();
        if (!headerSeen && !anyField) return;
        const bool isHeader = !headerSeen;
        headerSeen = true;
        for (std::size_t j = 0; j < record.size(); ++j) {
            if (record[j].empty()) continue;
            if (evidence.size() < j + 1) evidence.resize(j + 1);
            if (isHeader) evidence[j].header = std::string(record[j]);
            else evidence[j].observe(record[j]);
        }
    });

    std::int64_t dotColumns = 0, commaColumns = 0;
    for (const ColumnEvidence& e : evidence) {
        if (e.strongDot > 0 && e.strongComma == 0) ++dotColumns;
        if (e.strongComma > 0 && e.strongDot == 0) ++commaColumns;
    }

    nlohmann::json columns = nlohmann::json::array();
    for (std::size_t j = 0; j < evidence.size(); ++j) {
        const ColumnEvidence& e = evidence[j];
        const ColumnPlan plan = planColumn(e, dotColumns, commaColumns, chosen, false,
                                           "Column " + columnLetters(j + 1));
        const NumberRules& r = plan.rules;
        const char* kind = r.keepText ? "text" : r.durationsAreTimes ? "durations" : "converted";
        nlohmann::json format = nullptr;
        if (r.durationsAreTimes) format = r.durationSeconds ? "[h]:mm:ss" : "[h]:mm";
        else if (!r.keepText) format = std::string(markName(plan.mark)) + " decimal";
        nlohmann::json notes = nlohmann::json::array();
        if (plan.note) notes.push_back({{"severity", std::string(rawValue(plan.note->severity))}, {"text", plan.note->text}});
        columns.push_back({
            {"column", columnLetters(j + 1)},
            {"header", e.header ? nlohmann::json(*e.header) : nlohmann::json(nullptr)},
            {"kind", kind},
            {"format", format},
            {"mark", markName(plan.mark)},
            {"dates", r.datesAreDayFirst ? nlohmann::json(*r.datesAreDayFirst ? "day first" : "month first")
                                         : nlohmann::json(nullptr)},
            {"rules",
             {{"parenSingleDigitIsNegative", r.parenSingleDigitIsNegative},
              {"longDigitsAreNumbers", r.longDigitsAreNumbers},
              {"keepText", r.keepText},
              {"dottedGroupsAreNumbers", r.dottedGroupsAreNumbers},
              {"durationsAreTimes", r.durationsAreTimes},
              {"durationSeconds", r.durationSeconds}}},
            {"notes", std::move(notes)},
        });
    }
    return {{"columns", std::move(columns)}};
}

const Registrar numberCommand("parse-number", "TEXT [--decimal .|,]", &parseNumberCommand);
const Registrar dateCommand("parse-date", "TEXT [--order dmy|mdy|ymd]", &parseDateCommand);
const Registrar planCommand("column-plan", "FILE [--decimal .|,]", &columnPlanCommand);

} // namespace

} // namespace Corvalen::Probe
