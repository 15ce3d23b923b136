// engine-probe run TOOL / preview TOOL: the general form through which every tool is tried. With
// --journal DIR a run keeps a run journal in DIR from before the tool starts until it returns or
// throws, as the application does; `engine-probe recover DIR` cleans up after a run cut off.
#include "probe/Probe.h"
#include "probe/ReportJson.h"
#include "probe/ToolRegistry.h"

#include "output/RunJournal.h"
#include "base/CorvalenError.h"

#include <filesystem>
#include <memory>
#include <map>
#include <string_view>

namespace Corvalen::Probe {

namespace {

// One registered tool. The two ToolRegistrar constructors set either run or runWithResult, never
// both; preview may be null.
struct Tool {
    ToolRun run = nullptr;
    ToolPreview preview = nullptr;
    ToolRunWithResult runWithResult = nullptr;
};

// A function-local static, so registrars in other files can insert into it during static
// initialization whatever their order. Registering the same name twice keeps the later tool.
std::map<std::string, Tool, std::less<>>& tools() {
    static std::map<std::string, Tool, std::less<>> registered;
    return registered;
}

// args[0] must be the tool name once the flags are removed. The whole map entry is returned so
// that callers also get the name.
const std::pair<const std::string, Tool>& toolNamed(const Args& args) {
    if (args.empty()) throw UsageError("a TOOL is needed");
    const auto it = tools().find(args[0]);
    if (it == tools().end()) throw UsageError("unknown tool " + args[0]);
    return *it;
}

// isCancelled answers true from its N-th call on.
RunControl controlFrom(Args& args) {
    // Without --cancel-after, the control is returned as it was constructed.
    RunControl control;
    const std::string after = takeOption(args, "--cancel-after");
    if (!after.empty()) {
        std::size_t limit = 0;
        try {
            limit = std::stoul(after);
        } catch (const std::exception&) {
            throw UsageError("--cancel-after takes a count");
        }
        auto calls = std::make_shared<std::size_t>(0);
        // The counter is shared, so copies of the control count together. With N = 3, calls 1 and
        // 2 answer false and call 3 answers true; with N = 0, the first call already answers true.
        control.isCancelled = [calls, limit] { return ++*calls >= limit; };
    }
    return control;
}

// Ends the run's journal on every way out, as the application does.
struct JournalOfRun {
    // An empty folder means no journal: nothing is begun, and so nothing is ended.
    explicit JournalOfRun(const std::string& folder) : begun(!folder.empty()) {
        if (begun) RunJournal::begin(folder);
    }
    ~JournalOfRun() {
        if (begun) RunJournal::end();
    }
    // Copying is deleted so that RunJournal::end runs at most once for each begin.
    JournalOfRun(const JournalOfRun&) = delete;
    JournalOfRun& operator=(const JournalOfRun&) = delete;
    bool begun;
};

nlohmann::json run(const Args& arguments) {
    Args args = arguments;
    const std::string journal = takeOption(args, "--journal");
    // The journal begins before the other flags and the tool are checked, so a usage error raised
    // afterwards still ends it through the destructor.
    const JournalOfRun journalled(journal);
    const std::string out = takeOption(args, "--out");
    const std::string options = takeOption(args, "--options");
    const RunControl control = controlFrom(args);
    const Tool& tool = toolNamed(args).second;
    // Checked after the tool lookup, so an unknown tool is reported before a missing --out.
    if (out.empty()) throw UsageError("--out DIR is needed");
    // Everything after the tool name is an input. Unlike preview, run does not require at least
    // one.
    const Inputs inputs(args.begin() + 1, args.end());
    if (tool.runWithResult) {
        nlohmann::json result;
        // runWithResult fills result through the reference; it is printed under "result" beside
        // the report's keys.
        nlohmann::json printed = reportJson(tool.runWithResult(inputs, out, options, control, result));
        printed["result"] = std::move(result);
        return printed;
    }
    return reportJson(tool.run(inputs, out, options, control));
}

nlohmann::json preview(const Args& arguments) {
    Args args = arguments;
    const std::string options = takeOption(args, "--options");
    const std::string rowsText = takeOption(args, "--rows");
    const RunControl control = controlFrom(args);
    const auto& [name, tool] = toolNamed(args);
    if (!tool.preview) throw UsageError(name + " has no preview");
    // Eight sample rows unless --rows is given.
    std::size_t rows = 8;
    if (!rowsText.empty()) {
        try {
            rows = std::stoul(rowsText);
        } catch (const std::exception&) {
            throw UsageError("--rows takes a count");
        }
    }
    if (args.size() < 2) throw UsageError("an INPUT is needed");
    return tool.preview(Inputs(args.begin() + 1, args.end()), options, rows, control);
}

const Registrar runCommand("run", "TOOL --out DIR [--options JSON] [--cancel-after N] [--journal DIR] INPUT...", &run);
const Registrar previewCommand("preview", "TOOL [--options JSON] [--rows N] [--cancel-after N] INPUT... (the tool's preview of its inputs)", &preview);

} // namespace

// Stores a tool that only returns a report.
ToolRegistrar::ToolRegistrar(const char* name, ToolRun run, ToolPreview preview) {
    tools()[name] = Tool{run, preview, nullptr};
}

// Stores a tool that also returns a JSON result, which run prints under "result".
ToolRegistrar::ToolRegistrar(const char* name, ToolRunWithResult run, ToolPreview preview) {
    tools()[name] = Tool{nullptr, preview, run};
}

} // namespace Corvalen::Probe
