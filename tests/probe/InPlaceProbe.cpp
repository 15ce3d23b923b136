// engine-probe rewrite-identity IN OUT: rewrites a workbook in place with no plans (every part
// copied as stored but the workbook-wide ones) and lists what the rewriter did.
#include "probe/Probe.h"
#include "probe/ReportJson.h"

#include "tools/inplace/InPlaceRewriter.h"

namespace Corvalen::Probe {

namespace {

nlohmann::json rewriteIdentity(const Args& args) {
    if (args.size() != 2) throw UsageError("an input and an output file expected");
    const std::shared_ptr<SourceWorkbook> workbook = SourceWorkbook::open(args[0]);
    InPlaceRewriter rewriter(workbook, std::filesystem::path(args[1]));
    try {
        rewriter.run({});
    } catch (...) {
        rewriter.zip.discard();
        throw;
    }
    return {{"notes", notesJson(rewriter.notes)}, {"formulasChanged", rewriter.formulasChanged}};
}

const Registrar rewriteIdentityCommand("rewrite-identity", "IN OUT", &rewriteIdentity);

} // namespace

} // namespace Corvalen::Probe
