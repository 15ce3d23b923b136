// engine-probe rewrite-formula: rewrites one formula under a context read as JSON on stdin.

#include "probe/Probe.h"

#include "probe/FormulaContextJson.h"
#include "sheet/FormulaRewriter.h"

namespace Corvalen {

namespace {

using nlohmann::json;
using ProbeJson::context;
using ProbeJson::field;

json run(const Probe::Args& args) {
    if (!args.empty()) throw Probe::UsageError("no arguments are taken");
    json document;
    try {
        // Parse errors and type mismatches anywhere in reading or rewriting surface as UsageError.
        document = json::parse(Probe::readStdin());
        const FormulaContext ctx = context(field(document, "context"));
        // A missing text or sheet reads as an empty string, the anchor rows as 0, and
        // mapRelativeRows as true.
        const auto result = FormulaRewriter::rewrite(
            document.value("text", std::string()), document.value("sheet", std::string()), ctx,
            document.value("anchorRow", std::int64_t{0}), document.value("newAnchorRow", std::int64_t{0}),
            document.value("mapRelativeRows", true));
        switch (result.kind) {
        case FormulaResult::Kind::changed: return {{"result", "changed"}, {"text", result.text}};
        case FormulaResult::Kind::unchanged: return {{"result", "unchanged"}};
        case FormulaResult::Kind::unconvertible: return {{"result", "unconvertible"}};
        }
    } catch (const json::exception& error) {
        throw Probe::UsageError(std::string("the document on stdin is not as expected: ") + error.what());
    }
    // Reached only when the result kind is none of the three handled above.
    return {};
}

const Probe::Registrar registrar("rewrite-formula", "< {\"sheet\", \"text\", \"context\", \"anchorRow\", ...}", &run);

} // namespace

} // namespace Corvalen
