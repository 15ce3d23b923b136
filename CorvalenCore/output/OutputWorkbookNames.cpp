/*
 * Plans, before any content is copied, which table and defined names of one source will go into
 * the output and under what names. copyTables suffixes clashing table names and records them in
 * binding.tablePlan and formulaCtx.tableRenames. planDefinedNames repeatedly rewrites the source's
 * names to find those that cannot be kept, then picks suffixed names for workbook-level clashes.
 * It stores both results in binding.formulaCtx for renameConflictingNames. The three
 * copyDefinedNames entry points differ only in which source sheets count as copied.
 */
#include "output/OutputWorkbook.h"

#include "output/SheetNames.h"
#include "platform/UnicodeText.h"
#include "sheet/FormulaRewriter.h"
#include "workbook/OPCPaths.h"
#include "workbook/RelType.h"
#include "workbook/SourceWorkbook.h"

namespace Corvalen {

using UnicodeText::caseInsensitiveKey;

// Uniqueness is judged against sheetNameSet_ by SheetNames::uniqueName.
std::string OutputWorkbook::uniqueSheetName(std::string_view wanted) {
    return SheetNames::uniqueName(wanted, sheetNameSet_);
}

void OutputWorkbook::copyTables(SourceBinding& binding, const std::vector<SheetRef>& sheetsToCopy) {
    const OPCPackage& package = binding.src->package();
    for (const SheetRef& sheet : sheetsToCopy) {
        Relationships rels;
        // A relationships part that fails to load is treated as a sheet without tables.
        try {
            rels = package.relationships(sheet.part);
        } catch (...) {
            continue; // an unreadable relationships part: the sheet has no tables
        }
        for (const Relationship& rel : rels.ofType(RelType::table)) {
            // Skips external targets, targets with no part, and parts missing from the package.
            if (rel.external || !rel.part || !package.hasPart(*rel.part)) continue;
            std::optional<std::string> name;
            try {
                // The table name is the name attribute of the table part's root element. A read
                // failure or missing attribute skips the table.
                name = package.element(*rel.part).attr("name");
            } catch (...) {
                continue;
            }
            if (!name) continue;
            const std::string key = caseInsensitiveKey(*name);
            std::string planned = *name;
            // Tries _2, _3 and so on until a key is free: with Sales and Sales_2 taken, the table
            // becomes Sales_3.
            if (tableNames_.contains(key)) {
                for (std::int64_t n = 2;; ++n) {
                    planned = *name + "_" + std::to_string(n);
                    if (!tableNames_.contains(caseInsensitiveKey(planned))) break;
                }
                // Only renamed tables enter tableRenames, while every table enters tablePlan under
                // its original key.
                binding.formulaCtx.tableRenames[key] = planned;
                note(ReportNote::Severity::converted, sheet.name,
                     "Table " + *name + " was renamed " + planned +
                         " because the name was already used, and formulas that use it now use the new name.");
            }
            // Claims the planned name, so later tables from this or another source clash with it.
            tableNames_.insert(caseInsensitiveKey(planned));
            binding.tablePlan[key] = planned;
        }
    }
}

// sheetCopied is called with source sheet indexes. Built-in names are left out of planning.
void OutputWorkbook::planDefinedNames(SourceBinding& binding, FunctionRef<bool(std::int64_t)> sheetCopied) {
    const SourceWorkbook& src = *binding.src;
    const std::vector<DefinedName>& names = src.definedNames();
    const std::unordered_map<std::int64_t, std::string_view> sheetNames = sheetNamesByIndex(src);
    auto sheetName = [&sheetNames](std::int64_t index) {
        const auto it = sheetNames.find(index);
        return it == sheetNames.end() ? std::string_view() : it->second;
    };
    auto builtIn = [](const DefinedName& d) { return d.name.starts_with(builtInNamePrefix); };
    std::vector<std::string> keys;
    keys.reserve(names.size());
    for (const DefinedName& d : names) keys.push_back(caseInsensitiveKey(d.name));

    NameSet dropped;
    NameMap<std::string> texts;
    // Each pass gives the names dropped so far to the rewrite through context.droppedNames.
    // Planning stops after a pass that drops nothing new, or after maxNamePlanningPasses passes.
    for (std::int64_t pass = 0; pass < maxNamePlanningPasses; ++pass) {
        FormulaContext context = binding.formulaCtx;
        context.droppedNames = dropped;
        // Renames from an earlier plan on the binding are cleared, so the rewrite sees none.
        context.nameRenames.clear();
        bool droppedMore = false;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const DefinedName& d = names[i];
            const std::string& key = keys[i];
            if (dropped.contains(key) || builtIn(d)) continue;
            std::string_view sheet;
            if (d.localSheetId) {
                // A name scoped to a sheet that is not copied is dropped by its key.
                if (!sheetCopied(*d.localSheetId)) {
                    dropped.insert(key);
                    droppedMore = true;
                    continue;
                }
                sheet = sheetName(*d.localSheetId);
            }
            FormulaResult result = FormulaRewriter::rewrite(d.formula, sheet, context, 0, 0, true);
            switch (result.kind) {
            case FormulaResult::Kind::unconvertible:
                dropped.insert(key);
                droppedMore = true;
                break;
            case FormulaResult::Kind::unchanged:
                // texts keeps each kept name's formula from the last pass it was rewritten in, for
                // the clash test below.
                texts[key] = d.formula;
                break;
            case FormulaResult::Kind::changed:
                texts[key] = std::move(result.text);
                break;
            }
        }
        if (!droppedMore) break;
    }

    const NameMap<std::size_t> existing = workbookNamesByKey();
    NameSet taken;
    taken.reserve(existing.size() + names.size());
    // taken starts with every existing workbook-level key and gains each key claimed below, so
    // suffixes never collide with either.
    for (const auto& entry : existing) taken.insert(entry.first);
    NameMap<std::string> renames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const DefinedName& d = names[i];
        // Only workbook-level, non-built-in names can clash with the output's workbook-level
        // names.
        if (d.localSheetId || builtIn(d)) continue;
        const std::string& key = keys[i];
        if (dropped.contains(key)) continue;
        const auto text = texts.find(key);
        if (text == texts.end()) continue;
        const auto found = existing.find(key);
        if (found == existing.end()) {
            taken.insert(key);
        } else if (definedNames_[found->second].text != text->second) {
            for (std::int64_t n = 2;; ++n) {
                std::string candidate = d.name + "_" + std::to_string(n);
                std::string candidateKey = caseInsensitiveKey(candidate);
                if (!taken.contains(candidateKey)) {
                    renames[key] = std::move(candidate);
                    taken.insert(std::move(candidateKey));
                    break;
                }
            }
        }
    }
    // These replace the binding's earlier droppedNames and nameRenames for renameConflictingNames
    // to read.
    binding.formulaCtx.droppedNames = std::move(dropped);
    binding.formulaCtx.nameRenames = std::move(renames);
}

void OutputWorkbook::copyDefinedNames(SourceBinding& binding, FunctionRef<bool(std::int64_t)> isCopied) {
    planDefinedNames(binding, isCopied);
}

// For a split, only the one given sheet counts as copied.
void OutputWorkbook::copyDefinedNamesForSplit(SourceBinding& binding, const SheetRef& sheet) {
    const std::int64_t index = sheet.index;
    auto copied = [index](std::int64_t position) { return position == index; };
    planDefinedNames(binding, copied);
}

void OutputWorkbook::copyDefinedNamesForCompare(SourceBinding& binding,
                                                const std::vector<std::pair<SheetRef, SheetRef>>& pairs) {
    // For a compare, a source sheet counts as copied when it is the second sheet of any pair.
    auto copied = [&pairs](std::int64_t position) {
        for (const auto& pair : pairs)
            if (pair.second.index == position) return true;
        return false;
    };
    planDefinedNames(binding, copied);
}

} // namespace Corvalen
