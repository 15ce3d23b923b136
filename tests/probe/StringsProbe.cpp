// engine-probe strings FILE [N]: the number of shared-string items of a workbook and the plain
// texts of the first N (all of them without N).
#include "probe/Probe.h"

#include "workbook/SourceWorkbook.h"

#include <charconv>

namespace Corvalen::Probe {

namespace {

nlohmann::json strings(const Args& args) {
    if (args.empty() || args.size() > 2) throw UsageError("a file and an optional count expected");
    std::size_t limit = SIZE_MAX;
    if (args.size() == 2) {
        const std::string& n = args[1];
        const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), limit);
        if (ec != std::errc() || end != n.data() + n.size()) throw UsageError("N must be a count");
    }
    const std::shared_ptr<SourceWorkbook> book = SourceWorkbook::open(args[0]);
    const SharedStringList& list = book->sharedStrings();
    nlohmann::json items = nlohmann::json::array();
    for (std::size_t i = 0; i < list.size() && i < limit; ++i) items.push_back(std::string(list[i].plain));
    return {{"count", list.size()}, {"items", items}};
}

const Registrar stringsCommand("strings", "FILE [N]", &strings);

} // namespace

} // namespace Corvalen::Probe
