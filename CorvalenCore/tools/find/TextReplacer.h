#pragma once
// The text engine of Find and Replace: the search compiled once per run or preview, replacing in
// one text or inside the code of a formula.
#include "sheet/NameTables.h"
#include "tools/find/FindOptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace Corvalen {

class RegexSearch;

// The time budget of the regular expressions of one run or preview, shared by every copy of its
// replacer.
struct RegexBudget {
    static constexpr std::int64_t maxTimeouts = 20;
    static constexpr double secondsPerTest = 0.3;
    // How many characters of a text that was cut short are kept in `hidden`.
    static constexpr std::size_t hiddenPrefix = 40;

    std::int64_t timeouts = 0;
    std::int64_t notTested = 0;
    std::set<std::string> hidden;
    // Polled with the deadline while an expression runs; true stops it and the test throws cancelled.
    std::function<bool()> isCancelled;

    bool isSpent() const { return timeouts >= maxTimeouts; }
    // Records the first characters of a text whose test was cut short or skipped.
    void hide(std::string_view text);
};

class TextReplacer {
public:
    struct Result {
        std::optional<std::string> text; // nothing: no match, or no change
        bool slow = false;               // stopped by its deadline, or not run because the budget is spent
        std::int64_t occurrences = 0;    // the occurrences replaced in `text`
    };
    struct FormulaResult {
        std::optional<std::string> text;
        std::int64_t occurrences = 0; // the occurrences replaced in `text`
        bool valid = true;      // the new formula may be used
        bool nameHit = false;   // would have matched inside a protected name
        bool quotedHit = false; // would have matched inside quoted text
    };

    // Compiles the search; throws invalidOptions for an empty text or a pattern that does not compile.
    explicit TextReplacer(FindOptions options);

    // Every copy shares the budget and the compiled patterns; the name sets are each copy's own.
    std::shared_ptr<RegexBudget> budget;
    FindOptions o;
    NameSet protectedNames; // keys by UnicodeText::caseInsensitiveKey
    NameSet sheetNames;
    NameSet tableNameSet;

    bool isRegex() const { return re_ != nullptr; }

    // The replacement in one text. `budgeted` counts a time-out against the budget and skips the
    // test once the budget is spent; every regular-expression test keeps its deadline. Throws only
    // cancelled, when the budget's cancel poll answers true during a test.
    Result replace(std::string_view text, bool budgeted) const;

    // The replacement inside a formula as stored (no leading "=").
    FormulaResult replaceInFormula(std::string_view formula) const;

    // Whether every sheet and table that the formula names exists in the workbook.
    bool formulaNameGuard(std::string_view formula) const;

private:
    std::shared_ptr<RegexSearch> re_;      // regular-expression mode
    std::shared_ptr<RegexSearch> guarded_; // plain mode: `find` literally, not continuing a name, for formula code
    std::shared_ptr<RegexSearch> literal_; // plain mode without matchCase: the search in text that is not ASCII
    std::string needle_;                   // plain mode: `find` in canonical form
    std::string asciiLowerNeedle_;         // plain mode: the lower-cased needle when it is ASCII

    Result replacePlain(std::string_view text) const;
    Result replaceRegex(std::string_view text, bool budgeted) const;
    // Adds the occurrences it replaces to `occurrences`.
    std::optional<std::string> replaceLiterally(RegexSearch& search, std::string_view text,
                                                std::int64_t& occurrences) const;
    bool guardedMatch(std::string_view segment) const;
    // False only when a plain search certainly finds nothing in the text.
    bool mayOccur(std::string_view text) const;
};

} // namespace Corvalen
