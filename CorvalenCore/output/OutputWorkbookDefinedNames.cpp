#include "output/OutputWorkbook.h"

#include "platform/UnicodeText.h"
#include "sheet/FormulaRewriter.h"
#include "workbook/SourceWorkbook.h"

namespace Corvalen {

using UnicodeText::caseInsensitiveKey;

void OutputWorkbook::renameConflictingNames(const SourceBinding& binding,
                                            const std::map<std::int64_t, std::int64_t>& sheetPositions) {
    const SourceWorkbook& src = *binding.src;
    for (const DefinedName& d : src.definedNames()) {
        std::optional<std::int64_t> scope;
        std::string sheet;
        if (d.localSheetId) {
            const auto position = sheetPositions.find(*d.localSheetId);
            if (position == sheetPositions.end()) continue;
            scope = position->second;
            for (const SheetRef& s : src.sheets()) {
                if (s.index == *d.localSheetId) {
                    sheet = s.name;
                    break;
                }
            }
        }
        const FormulaContext context = binding.formulaCtx;
        FormulaResult result = FormulaRewriter::rewrite(d.formula, sheet, context, 0, 0, true);
        if (result.kind == FormulaResult::Kind::unconvertible) {
            if (!d.name.starts_with(builtInNamePrefix)) {
                note(ReportNote::Severity::dropped, std::nullopt,
                     "Defined name " + d.name + " refers to content that is not in the result and was not copied.");
            }
            continue;
        }
        std::string text = result.kind == FormulaResult::Kind::changed ? std::move(result.text) : d.formula;
        if (scope) {
            definedNames.push_back({d.name, scope, d.hidden, d.extraAttrs, std::move(text)});
            continue;
        }
        const std::string key = caseInsensitiveKey(d.name);
        if (const auto rename = binding.formulaCtx.nameRenames.find(key);
            rename != binding.formulaCtx.nameRenames.end()) {
            definedNames.push_back({rename->second, std::nullopt, d.hidden, d.extraAttrs, std::move(text)});
            note(ReportNote::Severity::converted, std::nullopt,
                 "Defined name " + d.name + " already exists with another meaning; this file's copy was saved as " +
                     rename->second + ", and its formulas use that name.");
            continue;
        }
        const Name* existing = nullptr;
        for (const Name& n : definedNames) {
            if (!n.localSheetId && caseInsensitiveKey(n.name) == key) {
                existing = &n;
                break;
            }
        }
        if (existing != nullptr) {
            // A clash the planning did not foresee: a second name of one spelling would spoil the
            // workbook, so this copy stays out.
            if (existing->text != text) {
                note(ReportNote::Severity::dropped, std::nullopt,
                     "Defined name " + d.name + " already exists with another meaning and was not copied.");
            }
            continue;
        }
        definedNames.push_back({d.name, std::nullopt, d.hidden, d.extraAttrs, std::move(text)});
    }
}

} // namespace Corvalen
