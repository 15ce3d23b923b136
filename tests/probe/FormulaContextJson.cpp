/*
 * Builds the engine's FormulaContext and AxisMap values from the JSON that probe commands take.
 * Sheet, table and defined names are stored under UnicodeText::caseInsensitiveKey. Absent members
 * read as null through field and then become empty sets, maps or lists, or an identity axis.
 * Malformed maps raise Probe::UsageError. A JSON type mismatch, such as a number where a name is
 * expected, throws nlohmann's exceptions, which rewrite-formula turns into usage errors.
 */
#include "probe/FormulaContextJson.h"

#include "platform/UnicodeText.h"
#include "probe/Probe.h"

#include <algorithm>

namespace Corvalen::ProbeJson {

using nlohmann::json;

namespace {

// adjacent_find with a >= b stops at the first pair that is not strictly increasing. [1,3,3] and
// [2,1] are refused, while an empty or one-item list passes.
std::vector<std::int64_t> ascendingList(const json& list, const char* what) {
    auto values = list.get<std::vector<std::int64_t>>();
    if (std::adjacent_find(values.begin(), values.end(), [](auto a, auto b) { return a >= b; }) != values.end())
        throw Probe::UsageError(std::string("the ") + what + " list must be ascending without repeats");
    return values;
}

// Keys as the engine's callers store them.
std::string key(const std::string& name) { return UnicodeText::caseInsensitiveKey(name); }

NameSet keySet(const json& list) {
    NameSet set;
    if (!list.is_null())
        for (const auto& name : list) set.insert(key(name.get<std::string>()));
    return set;
}

NameMap<std::string> keyMap(const json& object) {
    NameMap<std::string> map;
    if (!object.is_null())
        for (const auto& [name, value] : object.items()) map[key(name)] = value.get<std::string>();
    return map;
}

} // namespace

const json& field(const json& object, const char* name) {
    // A static null lets a reference be returned for a missing member or a non-object.
    static const json absent;
    if (!object.is_object()) return absent;
    const auto it = object.find(name);
    return it == object.end() ? absent : *it;
}

AxisMap axisMap(const json& map) {
    // The checks run in the order kept, table, deleted, offset, and the first key present wins;
    // e.g. {"kept": [..], "offset": 2} is a kept map.
    if (map.is_null() || map == "identity") return AxisMap::identity();
    if (!map.is_object()) throw Probe::UsageError("a map is \"identity\" or an object");
    if (map.contains("kept")) return AxisMap::kept(ascendingList(map["kept"], "kept"), map.value("base", 1));
    if (map.contains("table")) {
        std::unordered_map<std::int64_t, std::int64_t> pairs;
        // at() throws on a pair shorter than two items. A repeated old index keeps the later pair.
        for (const auto& pair : map["table"]) pairs[pair.at(0).get<std::int64_t>()] = pair.at(1).get<std::int64_t>();
        return AxisMap::table(std::move(pairs));
    }
    if (map.contains("deleted")) return AxisMap::deleted(ascendingList(map["deleted"], "deleted"));
    if (map.contains("offset")) return AxisMap::offset(map["offset"].get<std::int64_t>(), map.value("from", 1));
    throw Probe::UsageError("unknown map " + map.dump());
}

FormulaContext context(const json& c) {
    FormulaContext ctx;
    const json& grids = field(c, "gridMaps");
    if (!grids.is_null())
        for (const auto& [sheet, grid] : grids.items())
            ctx.gridMaps[key(sheet)] = GridMap{axisMap(field(grid, "rows")), axisMap(field(grid, "cols"))};
    ctx.renames = keyMap(field(c, "renames"));
    ctx.unavailable = keySet(field(c, "unavailable"));
    // dropExternal is true only for a JSON true; a missing or non-boolean value is false.
    ctx.dropExternal = field(c, "dropExternal").is_boolean() && field(c, "dropExternal").get<bool>();
    ctx.tableRenames = keyMap(field(c, "tableRenames"));
    ctx.droppedNames = keySet(field(c, "droppedNames"));
    ctx.nameRenames = keyMap(field(c, "nameRenames"));
    ctx.droppedTables = keySet(field(c, "droppedTables"));
    const json& order = field(c, "sourceSheetOrder");
    if (!order.is_null())
        for (const auto& name : order) ctx.sourceSheetOrder.push_back(key(name.get<std::string>()));
    const json& functions = field(c, "failFunctions");
    if (!functions.is_null())
        for (const auto& name : functions) {
            // Only ASCII letters are upper-cased, e.g. "sum" becomes "SUM"; other bytes are kept
            // as they are.
            std::string upper = name.get<std::string>();
            for (char& ch : upper)
                if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
            ctx.failFunctions.insert(std::move(upper));
        }
    return ctx;
}

} // namespace Corvalen::ProbeJson
