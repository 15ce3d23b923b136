/*
 * Copies a source workbook's defined names into the output after planDefinedNames has stored
 * dropped names and renames in the binding's formula context. Each name's formula is rewritten
 * with that context. A sheet-scoped name is appended under its output sheet position. A
 * workbook-level name is appended under its planned rename, skipped when the same spelling already
 * exists, or appended as is. workbookNamesByKey indexes the output's current workbook-level names
 * and is used both here and in planning.
 */
#include "output/OutputWorkbook.h"

#include "platform/UnicodeText.h"
#include "sheet/FormulaRewriter.h"
#include "workbook/SourceWorkbook.h"

namespace Corvalen {

using UnicodeText::caseInsensitiveKey;

// Indexes only workbook-level names (no localSheetId) by case-insensitive key; with duplicate
// keys, try_emplace keeps the first index.
NameMap<std::size_t> OutputWorkbook::workbookNamesByKey() const {
    NameMap<std::size_t> index;
    index.reserve(definedNames_.size());
    for (std::size_t i = 0; i < definedNames_.size(); ++i)
        if (!definedNames_[i].localSheetId) index.try_emplace(caseInsensitiveKey(definedNames_[i].name), i);
    return index;
}

// With duplicate sheet indexes, try_emplace keeps the first name.
std::unordered_map<std::int64_t, std::string_view> OutputWorkbook::sheetNamesByIndex(const SourceWorkbook& src) {
    std::unordered_map<std::int64_t, std::string_view> names;
    for (const SheetRef& s : src.sheets()) names.try_emplace(s.index, s.name);
    return names;
}

// Run after planDefinedNames for the same binding, whose droppedNames and nameRenames the rewrite
// and the rename lookup below read.
void OutputWorkbook::renameConflictingNames(const SourceBinding& binding,
                                            const std::map<std::int64_t, std::int64_t>& sheetPositions) {
    const SourceWorkbook& src = *binding.src;
    const std::unordered_map<std::int64_t, std::string_view> sheetNames = sheetNamesByIndex(src);
    // The output's workbook-level names by key, kept up to date as this source's names join.
    NameMap<std::size_t> existing = workbookNamesByKey();
    // The rewrite only reads the context, so the binding's own serves every name.
    const FormulaContext& context = binding.formulaCtx;
    for (const DefinedName& d : src.definedNames()) {
        std::optional<std::int64_t> scope;
        std::string_view sheet;
        // A sheet-scoped name whose sheet has no entry in sheetPositions was not copied and is
        // skipped. Otherwise its scope becomes the output position, and the sheet's source name is
        // given to the rewrite.
        if (d.localSheetId) {
            const auto position = sheetPositions.find(*d.localSheetId);
            if (position == sheetPositions.end()) continue;
            scope = position->second;
            if (const auto it = sheetNames.find(*d.localSheetId); it != sheetNames.end()) sheet = it->second;
        }
        FormulaResult result = FormulaRewriter::rewrite(d.formula, sheet, context, 0, 0, true);
        if (result.kind == FormulaResult::Kind::unconvertible) {
            // Built-in names (builtInNamePrefix) that cannot be converted are dropped without a
            // note.
            if (!d.name.starts_with(builtInNamePrefix)) {
                note(ReportNote::Severity::dropped, std::nullopt,
                     "Defined name " + d.name + " refers to content that is not in the result and was not copied.");
            }
            continue;
        }
        // An unchanged result keeps the source formula text.
        std::string text = result.kind == FormulaResult::Kind::changed ? std::move(result.text) : d.formula;
        // Sheet-scoped names are appended without any clash check.
        if (scope) {
            definedNames_.push_back({d.name, scope, d.hidden, d.extraAttrs, std::move(text)});
            continue;
        }
        const std::string key = caseInsensitiveKey(d.name);
        // A planned rename registers its new key in existing, so a later name with that spelling
        // counts as a clash.
        if (const auto rename = context.nameRenames.find(key); rename != context.nameRenames.end()) {
            existing.try_emplace(caseInsensitiveKey(rename->second), definedNames_.size());
            definedNames_.push_back({rename->second, std::nullopt, d.hidden, d.extraAttrs, std::move(text)});
            note(ReportNote::Severity::converted, std::nullopt,
                 "Defined name " + d.name + " already exists with another meaning; this file's copy was saved as " +
                     rename->second + ", and its formulas use that name.");
            continue;
        }
        // A clash with identical text is an exact duplicate and is skipped silently; only
        // differing text gets the dropped note.
        if (const auto found = existing.find(key); found != existing.end()) {
            // A clash the planning did not foresee: a second name of one spelling would spoil the
            // workbook, so this copy stays out.
            if (definedNames_[found->second].text != text) {
                note(ReportNote::Severity::dropped, std::nullopt,
                     "Defined name " + d.name + " already exists with another meaning and was not copied.");
            }
            continue;
        }
        // Registered before the push, so the stored index is the new entry's position.
        existing.emplace(key, definedNames_.size());
        definedNames_.push_back({d.name, std::nullopt, d.hidden, d.extraAttrs, std::move(text)});
    }
}

} // namespace Corvalen
