/*
 * Wraps ICU regular expressions for UTF-8 text and adds two helpers for replacement patterns.
 * forEachMatch opens the text as a UText without converting it. It installs progress callbacks
 * that share one Watch holding the deadline and cancel poll, then reports each match's group
 * offsets. A callback that returns false makes ICU stop with an error status, which is read back
 * as a time-out or a cancel. escapedPattern builds a literal pattern, and appendExpanded fills a
 * replacement template from one match's offsets.
 */
#include "tools/find/RegexSearch.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <vector>

namespace Corvalen {

namespace {

// Both callbacks share this for one forEachMatch call, and its flags record which stop condition
// fired.
struct Watch {
    std::optional<RegexSearch::Clock::time_point> deadline;
    const std::function<bool()>* isCancelled = nullptr;
    bool timedOut = false;
    bool cancelled = false;
    std::uint32_t starts = 0;

    // Cancellation is checked before the deadline, so a cancel that coincides with a time-out is
    // reported as a cancel.
    bool goOn() {
        if (isCancelled && *isCancelled && (*isCancelled)()) {
            cancelled = true;
            return false;
        }
        if (deadline && RegexSearch::Clock::now() > *deadline) {
            timedOut = true;
            return false;
        }
        return true;
    }
};

UBool U_CALLCONV onMatchProgress(const void* context, int32_t) {
    return static_cast<Watch*>(const_cast<void*>(context))->goOn();
}

// Called at every start position: the clock is read at every 64th, since each attempt in between
// is bounded by the match callback.
UBool U_CALLCONV onFindProgress(const void* context, int64_t) {
    auto* watch = static_cast<Watch*>(const_cast<void*>(context));
    // For example, starts 1 to 63 return true without reading the clock, while start 64 calls
    // goOn, as do 128, 192 and so on.
    return (++watch->starts & 63) != 0 || watch->goOn();
}

} // namespace

RegexSearch::~RegexSearch() = default;

std::unique_ptr<RegexSearch> RegexSearch::compile(std::string_view pattern, bool caseInsensitive, bool literal) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    uint32_t flags = (caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0) | (literal ? UREGEX_LITERAL : 0);
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(text, flags, parseError, status));
    // Any parse or matcher failure returns null instead of throwing. The matcher is built once
    // here and reused by every forEachMatch.
    if (U_FAILURE(status) || !compiled) return nullptr;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(status));
    if (U_FAILURE(status) || !matcher) return nullptr;
    std::unique_ptr<RegexSearch> search(new RegexSearch());
    search->groups_ = matcher->groupCount();
    search->pattern_ = std::move(compiled);
    search->matcher_ = std::move(matcher);
    return search;
}

RegexSearch::End RegexSearch::forEachMatch(std::string_view text, std::optional<Clock::time_point> deadline,
                                           const std::function<bool()>* isCancelled,
                                           FunctionRef<void(std::span<const std::int64_t>)> onMatch) {
    UErrorCode status = U_ZERO_ERROR;
    UText local = UTEXT_INITIALIZER;
    UText* input = utext_openUTF8(&local, text.data(), static_cast<int64_t>(text.size()), &status);
    // A UText that cannot be opened is reported as a time-out, so callers treat the text as
    // untested.
    if (U_FAILURE(status)) return End::timedOut;
    Watch watch{deadline, isCancelled};
    const bool watched = deadline.has_value() || isCancelled != nullptr;
    matcher_->reset(input);
    // With neither a deadline nor a cancel poll, both callbacks are cleared, so no callback from
    // an earlier call is left pointing at that call's Watch.
    matcher_->setMatchCallback(watched ? onMatchProgress : nullptr, &watch, status);
    matcher_->setFindProgressCallback(watched ? onFindProgress : nullptr, &watch, status);
    // Offsets for up to ten groups, counting group 0, live on the stack, and wider patterns use
    // the heap vector. For example, 2 capture groups need 6 slots and fit, while 10 need 22 and do
    // not.
    std::int64_t offsets[2 * 10];
    std::vector<std::int64_t> many;
    const auto width = static_cast<std::size_t>(2 * (groups_ + 1));
    std::span<std::int64_t> slots(offsets, width <= std::size(offsets) ? width : 0);
    if (slots.empty()) {
        many.resize(width);
        slots = many;
    }
    End end = End::finished;
    // A failing status ends the loop, but matches already handed to onMatch stay delivered.
    while (U_SUCCESS(status) && matcher_->find(status)) {
        for (std::int32_t g = 0; g <= groups_; ++g) {
            slots[2 * g] = matcher_->start64(g, status);
            slots[2 * g + 1] = matcher_->end64(g, status);
        }
        if (U_FAILURE(status)) break;
        onMatch(slots);
    }
    // Any error, including a stop requested by a callback, becomes timedOut unless the cancel flag
    // was set.
    if (U_FAILURE(status)) end = watch.cancelled ? End::cancelled : End::timedOut;
    utext_close(input);
    return end;
}

// Puts a backslash before every byte that is not an ASCII letter or digit. Bytes from 0x80 up pass
// unchanged, so multi-byte characters stay whole; for example, "a.b" becomes "a\.b".
std::string escapedPattern(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = u >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!plain) out += '\\';
        out += c;
    }
    return out;
}

// For example, with 12 groups "$12" inserts group 12. With 3 groups, "$12" inserts group 1
// followed by "2", and "$5" inserts nothing. A trailing backslash is copied as itself.
void appendExpanded(std::string& out, std::string_view templ, std::string_view text, std::span<const std::int64_t> groups) {
    const auto groupCount = static_cast<std::int64_t>(groups.size() / 2) - 1;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i < templ.size(); ++i) {
        const char c = templ[i];
        if (c == '\\') {
            if (i + 1 < templ.size()) ++i;
            out += templ[i];
            continue;
        }
        if (c != '$' || i + 1 >= templ.size() || !isDigit(templ[i + 1])) {
            out += c;
            continue;
        }
        std::int64_t number = templ[++i] - '0';
        if (number > groupCount) continue;
        while (i + 1 < templ.size() && isDigit(templ[i + 1]) && number * 10 + (templ[i + 1] - '0') <= groupCount) {
            number = number * 10 + (templ[++i] - '0');
        }
        const auto start = groups[static_cast<std::size_t>(2 * number)];
        const auto end = groups[static_cast<std::size_t>(2 * number + 1)];
        // A group that took no part has start -1 and adds nothing.
        if (start >= 0 && end >= start) out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    }
}

} // namespace Corvalen
