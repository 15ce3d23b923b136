#pragma once
// ICU regular expressions over UTF-8 text, with a steady-clock deadline and a cancel poll checked
// whenever the engine reports progress.
#include "package/FunctionRef.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
class RegexMatcher;
U_NAMESPACE_END

namespace Corvalen {

class RegexSearch {
public:
    enum class End : std::uint8_t { finished, timedOut, cancelled };
    using Clock = std::chrono::steady_clock;

    // Nothing when the pattern does not compile. `literal` takes every character of the pattern as itself.
    static std::unique_ptr<RegexSearch> compile(std::string_view pattern, bool caseInsensitive, bool literal = false);
    ~RegexSearch();
    RegexSearch(const RegexSearch&) = delete;
    RegexSearch& operator=(const RegexSearch&) = delete;

    std::int32_t groupCount() const { return groups_; }

    // Hands each match, left to right, to `onMatch` as byte offsets (start, end) of group 0 to
    // groupCount, -1 for a group that took no part. The engine's stack overflow counts as a time-out.
    End forEachMatch(std::string_view text, std::optional<Clock::time_point> deadline,
                     const std::function<bool()>* isCancelled, FunctionRef<void(std::span<const std::int64_t>)> onMatch);

private:
    RegexSearch() = default;
    std::unique_ptr<icu::RegexPattern> pattern_;
    std::unique_ptr<icu::RegexMatcher> matcher_; // reused for every text: one task at a time
    std::int32_t groups_ = 0;
};

// A pattern that matches `text` literally.
std::string escapedPattern(std::string_view text);

// Appends the replacement template expanded for one match: "$" and a group number stand for that
// group (digits taken while they still name a group; a first digit beyond the groups stands for
// nothing; "$" before anything else is itself); a backslash takes the next character literally.
void appendExpanded(std::string& out, std::string_view templ, std::string_view text, std::span<const std::int64_t> groups);

} // namespace Corvalen
