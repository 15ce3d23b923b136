#pragma once
// The Find and Replace tool: what the user asked for, the preview of its matches and the run.
#include "output/OperationReport.h"
#include "output/ReportNote.h"
#include "output/RunControl.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvalen {

struct FindOptions {
    std::string find;                            // the text or pattern; must not be empty
    std::string replace;                         // literal in plain mode, a template with `regex`
    bool matchCase = false;
    bool wholeCell = false;                      // the whole value or formula text must match
    bool regex = false;
    bool inValues = true;
    bool inFormulas = false;
    bool includeNumbers = false;                 // numeric cells are searched as their general text
    bool changeNamesInFormulas = false;          // sheet, table and defined names in formulas may change
    std::optional<std::set<std::string>> sheets; // absent: every worksheet
    friend bool operator==(const FindOptions&, const FindOptions&) = default;
};

// One previewed match.
struct FindMatch {
    std::string file;  // the input's file name
    std::string sheet;
    std::string cell;  // such as B7
    bool inFormula = false;
    std::string before;
    std::string after;
    // Texts are equal when canonically equivalent.
    friend bool operator==(const FindMatch&, const FindMatch&);
};

struct FindPreview {
    std::vector<FindMatch> matches;        // the ones listed
    std::int64_t totalMatches = 0;         // all cells with a match
    std::int64_t occurrences = 0;          // the occurrences a run would replace in them
    std::int64_t filesWithMatches = 0;
    std::vector<ReportNote> notes;
    std::optional<std::int64_t> sampledRows;
    // Fewer matches are listed than were found.
    bool isTruncated() const { return static_cast<std::int64_t>(matches.size()) < totalMatches; }
};

// What Find and Replace would change, reading at most `rowsPerSheet` rows of each sheet and listing
// at most `maxListed` matches. Throws only invalidOptions for options that do not compile;
// unreadable files and sheets become notes, and a cancelled preview returns what it gathered.
FindPreview previewFind(const std::vector<std::filesystem::path>& inputs, const FindOptions& options,
                        std::int64_t maxListed, std::int64_t rowsPerSheet, const RunControl& control);

// Writes "<name> (replaced).xlsx" (or .xlsm for macro-enabled inputs) into `outputFolder` for every
// input with a match; inputs are never modified. Throws CorvalenError; a failed or cancelled run
// leaves no output behind.
OperationReport findReplace(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& outputFolder,
                            const FindOptions& options, const RunControl& control);

} // namespace Corvalen
