/*
 * Gathers evidence about how the texts of one column read. classify puts a trimmed text into at
 * most one class count (long, dot, comma, ambiguous, plain, code, dotted, organisation or
 * duration) and sets side counts and flags. observe then adds date proof and counts texts that no
 * number or date reading accepts. observeFresh turns what a ColumnEvidence that has seen only one
 * text holds into bits, so add can replay that text into another ColumnEvidence by raising each
 * marked count by one and copying first samples where wantsFirsts shows them missing.
 * readSeparators decides whether dots and commas act as decimal marks or as thousands groups.
 */
#include "text/TextParsing.h"

#include "platform/UnicodeText.h"
#include "text/NumberDecorations.h"
#include "text/TextScan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace Corvalen::TextParsing {

namespace {

using TextScan::isASCIIDigit;

// Only the first 60 bytes of a trimmed value are counted and searched for digits; keeping this
// under 256 lets each 8-bit lane in countBytes hold its count.
constexpr std::size_t countedBytes = 60;
// Samples stored in firstCode, firstUnread and firstOrg are cut to 30 characters.
constexpr std::size_t sampleCharacters = 30;

bool isDigitByte(char c) { return isASCIIDigit(static_cast<unsigned char>(c)); }

bool allDigits(std::string_view s) { return std::all_of(s.begin(), s.end(), isDigitByte); }

// The first `count` characters (grapheme clusters) of `value`.
std::string firstCharacters(std::string_view value, std::size_t count) {
    // ASCII bytes are counted here one per character, with CR LF as one; the first byte at or
    // above 0x80 hands the whole cut to graphemePrefixBytes. Example: "ab\r\ncd" with count 3
    // gives "ab\r\n".
    std::size_t characters = 0, i = 0;
    while (i < value.size() && characters < count) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c >= 0x80) return std::string(value.substr(0, UnicodeText::graphemePrefixBytes(value, count)));
        i += c == '\r' && i + 1 < value.size() && value[i + 1] == '\n' ? 2 : 1;
        ++characters;
    }
    // The next character may still join the last one (a combining mark after an ASCII letter).
    if (i < value.size() && static_cast<unsigned char>(value[i]) >= 0x80)
        return std::string(value.substr(0, UnicodeText::graphemePrefixBytes(value, count)));
    return std::string(value.substr(0, i));
}

// Splits `s` at `separator`, empty groups kept, and calls `visit(group)` until it returns false.
template <typename Visit>
std::size_t forEachGroup(std::string_view s, char separator, Visit visit) {
    std::size_t count = 0, start = 0;
    // k runs to s.size() inclusive so the group after the last separator is visited: "1,,2" gives
    // "1", "" and "2", and an empty text gives one empty group. The return is the number of groups
    // visited, counting the one where visit stopped.
    for (std::size_t k = 0; k <= s.size(); ++k) {
        if (k < s.size() && s[k] != separator) continue;
        if (!visit(s.substr(start, k - start), count)) return count + 1;
        ++count;
        start = k + 1;
    }
    return count;
}

std::size_t groupCount(std::string_view s, char separator) {
    // Always one more than the separators, which matches the groups forEachGroup visits when it is
    // not stopped.
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), separator)) + 1;
}

// 1 to 3 digits without a leading zero, then groups of exactly 3; at least `least` separators.
bool validThousandGroups(std::string_view s, char separator, std::size_t least) {
    // Needs more than `least` groups. Example with least 1: "1,234" passes (first "1", then
    // "234"), "01,234" fails on the leading zero and "1,23" on the short group.
    if (groupCount(s, separator) <= least) return false;
    bool valid = true;
    forEachGroup(s, separator, [&](std::string_view group, std::size_t index) {
        if (index == 0)
            valid = !group.empty() && group.size() <= 3 && group[0] != '0' && allDigits(group);
        else
            valid = group.size() == 3 && allDigits(group);
        return valid;
    });
    return valid;
}

// Lakh and crore: 12,34,567.
bool indianGroups(std::string_view s) {
    const std::size_t groups = groupCount(s, ',');
    // Needs at least three groups, so "1,234" is left to validThousandGroups. Example "12,34,567":
    // first "12" (one or two digits), middle "34" (two), last "567" (three).
    if (groups < 3) return false;
    bool valid = true;
    forEachGroup(s, ',', [&](std::string_view group, std::size_t index) {
        if (index == 0)
            valid = !group.empty() && group.size() <= 2 && group[0] != '0' && allDigits(group);
        else if (index + 1 == groups)
            valid = group.size() == 3 && allDigits(group);
        else
            valid = group.size() == 2 && allDigits(group);
        return valid;
    });
    return valid;
}

// 10.0.0.1, 1.2.3, 1.200.100.
bool dottedShortGroups(std::string_view s) {
    // Rejects any comma and needs at least two dots; each group must hold one to three bytes,
    // whose content is left to the caller.
    if (s.find(',') != std::string_view::npos || groupCount(s, '.') < 3) return false;
    bool valid = true;
    forEachGroup(s, '.', [&](std::string_view group, std::size_t) {
        valid = !group.empty() && group.size() <= 3;
        return valid;
    });
    return valid;
}

// Nine digits in groups of three: "123 456 789".
bool isOrganisationNumber(std::string_view value) {
    const std::string_view t = TextScan::trimWhiteSpace(value);
    // After the no-break spaces become plain spaces the text must be exactly 11 ASCII bytes.
    char bytes[11];
    std::size_t n = 0;
    // Each scalar becomes one byte: U+00A0, U+202F and U+2009 become a space, other ASCII is kept
    // and any other scalar rejects the value.
    for (std::size_t i = 0; i < t.size();) {
        const char32_t c = TextScan::nextScalar(t, i);
        // Checked before writing, so a twelfth byte rejects the value instead of writing past
        // bytes.
        if (n == sizeof bytes) return false;
        if (c == 0x00A0 || c == 0x202F || c == 0x2009) bytes[n++] = ' ';
        else if (c < 0x80) bytes[n++] = static_cast<char>(c);
        else return false;
    }
    if (n != sizeof bytes) return false;
    for (std::size_t k = 0; k < n; ++k) {
        // Bytes 3 and 7 must be spaces and the other nine digits; a tab is not taken as a space.
        const bool space = k == 3 || k == 7;
        if (space ? bytes[k] != ' ' : !isDigitByte(bytes[k])) return false;
    }
    return true;
}

// Counts over the first 60 bytes of a trimmed value, filled by countBytes.
struct ByteCounts {
    std::size_t digits = 0, spaces = 0, separators = 0, signs = 0, other = 0;
    bool openParen = false;
    bool dollar = false;
    char firstNonSpace = 0;
};

// One byte lane per count: the head is at most 60 bytes, so no lane overflows into the next.
enum Lane { digitLane, spaceLane, separatorLane, signLane, openParenLane, otherLane, dollarLane };

// Puts a 1 in byte l of the sum; the seven lanes use 56 of the 64 bits.
constexpr std::uint64_t lane(Lane l) { return std::uint64_t{1} << (8 * l); }

constexpr std::array<std::uint64_t, 256> byteLanes = [] {
    std::array<std::uint64_t, 256> lanes{};
    // Every byte not named below, letters and bytes at or above 0x80 included, counts as other.
    for (int c = 0; c < 256; ++c) lanes[c] = lane(otherLane);
    for (int c = '0'; c <= '9'; ++c) lanes[c] = lane(digitLane);
    lanes[' '] = lanes['\t'] = lane(spaceLane);
    lanes[','] = lanes['.'] = lane(separatorLane);
    lanes['+'] = lanes['-'] = lane(signLane);
    lanes['('] = lane(openParenLane);
    // A closing parenthesis counts in no lane, so "(1,234)" counts only the opening parenthesis,
    // four digits and one separator.
    lanes[')'] = 0;
    // A dollar sign counts as other and also marks the dollar lane.
    lanes['$'] = lane(otherLane) | lane(dollarLane);
    return lanes;
}();

ByteCounts countBytes(std::string_view head) {
    // At most 60 bytes add to any lane, so no lane reaches 256 and carries into the next.
    static_assert(countedBytes < 256);
    std::uint64_t sums = 0;
    for (const char ch : head) sums += byteLanes[static_cast<unsigned char>(ch)];
    auto count = [&](Lane l) { return static_cast<std::size_t>((sums >> (8 * l)) & 0xFF); };
    ByteCounts counts;
    counts.digits = count(digitLane);
    counts.spaces = count(spaceLane);
    counts.separators = count(separatorLane);
    counts.signs = count(signLane);
    counts.other = count(otherLane);
    counts.openParen = count(openParenLane) > 0;
    counts.dollar = count(dollarLane) > 0;
    // The head comes trimmed of white space.
    if (!head.empty()) counts.firstNonSpace = head.front();
    return counts;
}

// Sums only the class counts, of which classify raises at most one per text; observe compares the
// sum before and after to learn whether a text found a class.
std::int64_t classSum(const ColumnEvidence& e) {
    return e.longCells + e.dotCells + e.commaCells + e.ambiguousCells + e.plainCells + e.codeCells + e.ipCells +
           e.orgCells + e.durationCells;
}

} // namespace

void ColumnEvidence::classify(std::string_view written) {
    // Padding says nothing about a value: " 001 " is the code 001, not an amount spaced out, and
    // a column is decided the same with or without it.
    const std::string_view value = TextScan::trimWhiteSpace(written);
    // Text as written: some byte of the first sixty is no space or tab (an unpadded value that is
    // not empty starts with such a byte).
    if (value.size() == written.size()) {
        if (!value.empty()) anyText = true;
    } else {
        // For padded text only the first 60 bytes as written are searched, so a value whose first
        // non-blank byte lies past them leaves anyText unchanged.
        const std::string_view writtenHead = written.substr(0, std::min(written.size(), countedBytes));
        if (std::any_of(writtenHead.begin(), writtenHead.end(), [](char c) { return c != ' ' && c != '\t'; }))
            anyText = true;
    }
    // Words and free text: every class below needs a digit.
    const std::string_view head = value.substr(0, std::min(value.size(), countedBytes));
    // A digit past the first 60 bytes does not count: such a text gets no class.
    if (!TextScan::hasASCIIDigit(head)) return;
    const ByteCounts n = countBytes(head);

    // Accounting needs an opening parenthesis with two or more digits or a separator: "(12)" and
    // "(1.5)" set it, "(5)" does not.
    if (n.openParen && (n.digits > 1 || n.separators > 0)) accounting = true;

    // Durations are tried before any number class and end the classification.
    if (const auto duration = parseDuration(value)) {
        ++durationCells;
        if (duration->hasSeconds) durationSeconds = true;
        return;
    }

    // Exponent forms are only tried when other bytes (such as the letter e) or signs are present;
    // a match counts as strong evidence for its mark, and one with no mark counts as plain.
    if (n.other > 0 || n.signs > 0) {
        switch (exponentMark(value)) {
        case ExponentMark::comma:
            ++commaCells;
            ++strongComma;
            return;
        case ExponentMark::dot:
            ++dotCells;
            ++strongDot;
            return;
        case ExponentMark::withoutMark:
            ++plainCells;
            return;
        case ExponentMark::none:
            break;
        }
    }

    // Reached by texts with no separator and no other byte whose first byte is not an opening
    // parenthesis: digits, signs, spaces, tabs and parentheses only.
    if (n.firstNonSpace != '(' && n.separators == 0 && n.other == 0) {
        if (n.spaces == 0) {
            // Digits and signs only.
            if (n.signs >= 2) return;
            // Leading signs are skipped and the rest must be digits, so "12)" or "1-2" gets no
            // class.
            std::size_t k = 0;
            while (k < head.size() && (head[k] == '+' || head[k] == '-')) ++k;
            if (!allDigits(head.substr(k))) return;
            // Decided in order: 12 or more digits is long, one digit plain, a leading zero after
            // the sign a code ("007", "-0042"), a plus with seven or more digits a code
            // ("+4712345678"), anything else plain.
            if (n.digits >= 12) ++longCells;
            else if (n.digits == 1) ++plainCells;
            else if (head[k] == '0') ++codeCells;
            else if (head[0] == '+' && n.digits >= 7) ++codeCells;
            else ++plainCells;
            return;
        }
        // Digits, signs, spaces and tabs.
        if (NumberDecorations::strip(value).text.empty()) {
            // A text that stripping decorations leaves empty counts as a code.
            ++codeCells;
        } else if (isOrganisationNumber(value)) {
            // The organisation sample is cut from the text as written, padding kept.
            ++orgCells;
            if (!firstOrg) firstOrg = firstCharacters(written, sampleCharacters);
        } else {
            // Any other spaced run of digits counts both as plain and as an amount.
            ++plainCells;
            ++amountCells;
        }
        return;
    }

    if (n.separators > 0) {
        const SeparatorReading reading = readSeparators(value);
        if (reading != SeparatorReading::none) {
            ++amountCells;
            // Every separator reading counts as an amount. strongDot grows only when a dot is
            // present: "1,234,567" reads dotDecimal from its comma groups alone and adds no strong
            // evidence; "1.234.567" likewise adds no strongComma.
            switch (reading) {
            case SeparatorReading::dotDecimal:
                ++dotCells;
                if (value.find('.') != std::string_view::npos) ++strongDot;
                break;
            case SeparatorReading::commaDecimal:
                ++commaCells;
                if (value.find(',') != std::string_view::npos) ++strongComma;
                break;
            default:
                ++ambiguousCells;
                break;
            }
            return;
        }
        const std::string_view s = NumberDecorations::strip(value).text;
        if (!s.empty() && isDigitByte(s.front()) &&
            std::all_of(s.begin(), s.end(), [](char c) { return isDigitByte(c) || c == '.' || c == ','; }) &&
            dottedShortGroups(s))
            ++ipCells;
        return;
    }

    // Left here: texts with no separator that hold other bytes or start with an opening
    // parenthesis. A dollar, or a euro or pound sign in non-ASCII text, marks an amount; a text
    // that might be a number and survives stripping counts as plain.
    if (n.other > 0 && (n.dollar || (!TextScan::isASCII(value) && (value.find("\u20AC") != std::string_view::npos ||
                                                                  value.find("\u00A3") != std::string_view::npos))))
        ++amountCells;
    if (mightBeNumber(value) && !NumberDecorations::strip(value).text.empty()) ++plainCells;
}

void ColumnEvidence::observe(std::string_view written) {
    // Taken before classify so observe can tell which counts this one text raised.
    const std::int64_t codesBefore = codeCells + ipCells;
    const std::int64_t classesBefore = classSum(*this);
    const std::int64_t ipBefore = ipCells;

    classify(written);
    // Dates and the readers are tried on the value without its padding, as classify sees it; the
    // first code is named as the unpadded column would name it.
    const std::string_view value = TextScan::trimWhiteSpace(written);
    // No reader accepts a value without an ASCII digit, so nothing below can count it.
    if (!TextScan::hasASCIIDigit(value)) return;

    bool dateTried = false;
    std::optional<ParsedDate> date;
    // Dates are tried here only on trimmed texts of 6 to 30 bytes; other lengths are tried later,
    // and only if nothing else reads them.
    if (value.size() >= 6 && value.size() <= 30) {
        dateTried = true;
        date = parseDate(value);
        if (date) {
            if (const auto* numeric = std::get_if<AmbiguousDate>(&*date)) {
                // A date such as 1.2.26 is no dotted code.
                if (ipCells > ipBefore) ipCells = ipBefore;
                // Field a of 13 or more adds to dayFirstProof and field b of 13 or more to
                // monthFirstProof; one text can add to both.
                ++ambiguousDates;
                if (numeric->a >= 13) ++dayFirstProof;
                if (numeric->b >= 13) ++monthFirstProof;
            }
        }
    }

    // Only a text that raised a code or dotted count gives the first code, so a dotted count
    // undone by a date gives none.
    if (codeCells + ipCells > codesBefore && !firstCode) firstCode = firstCharacters(value, sampleCharacters);

    // A date is read whatever the number readings say.
    if (date || classSum(*this) != classesBefore) return;
    // Last resort: a text with no date and no class is unread only if lenient rules, single-digit
    // parentheses as negatives and long digit runs as numbers, still fail under both marks and no
    // date reads it at any length.
    NumberRules lenient;
    lenient.parenSingleDigitIsNegative = true;
    lenient.longDigitsAreNumbers = true;
    if (readsAsNumberUnderEitherMark(value, lenient)) return;
    if (!dateTried) date = parseDate(value);
    if (date) return;
    ++unreadCells;
    // Unlike the code sample, the unread sample keeps the padding as written.
    if (!firstUnread) firstUnread = firstCharacters(written, sampleCharacters);
}

namespace {

// The counts observe may grow, each by at most one per text, in the order of their bits.
constexpr std::array<std::int64_t ColumnEvidence::*, 16> observedCounts = {
    &ColumnEvidence::amountCells,    &ColumnEvidence::longCells,     &ColumnEvidence::dotCells,
    &ColumnEvidence::commaCells,     &ColumnEvidence::ambiguousCells, &ColumnEvidence::strongDot,
    &ColumnEvidence::strongComma,    &ColumnEvidence::plainCells,    &ColumnEvidence::codeCells,
    &ColumnEvidence::ipCells,        &ColumnEvidence::unreadCells,   &ColumnEvidence::orgCells,
    &ColumnEvidence::durationCells,  &ColumnEvidence::ambiguousDates, &ColumnEvidence::dayFirstProof,
    &ColumnEvidence::monthFirstProof};
constexpr std::array<bool ColumnEvidence::*, 3> observedFlags = {
    &ColumnEvidence::accounting, &ColumnEvidence::anyText, &ColumnEvidence::durationSeconds};
constexpr std::array<std::optional<std::string> ColumnEvidence::*, 3> observedFirsts = {
    &ColumnEvidence::firstUnread, &ColumnEvidence::firstCode, &ColumnEvidence::firstOrg};
// Bits 0 to 15 stand for the counts, 16 to 18 for the flags and 19 to 21 for the first samples,
// each in the order of its array.
constexpr std::size_t flagBits = observedCounts.size();
constexpr std::size_t firstBits = flagBits + observedFlags.size();
// Covers the three first-sample bits, 19 to 21.
constexpr ColumnEvidence::Observation firstsMask = ((1u << observedFirsts.size()) - 1) << firstBits;

} // namespace

// Sets a bit for each count that is nonzero, flag that is set and sample that exists after
// observing; on an object that has seen only this text, a set count bit means that count grew by
// exactly one.
ColumnEvidence::Observation ColumnEvidence::observeFresh(std::string_view value) {
    observe(value);
    Observation o = 0;
    for (std::size_t k = 0; k < observedCounts.size(); ++k)
        if (this->*observedCounts[k] != 0) o |= 1u << k;
    for (std::size_t k = 0; k < observedFlags.size(); ++k)
        if (this->*observedFlags[k]) o |= 1u << (flagBits + k);
    for (std::size_t k = 0; k < observedFirsts.size(); ++k)
        if (this->*observedFirsts[k]) o |= 1u << (firstBits + k);
    return o;
}

// True only when the observation marks a first sample that this object does not yet hold, which is
// when add, given the fresh object, would copy one.
bool ColumnEvidence::wantsFirsts(Observation o) const {
    if ((o & firstsMask) == 0) return false;
    for (std::size_t k = 0; k < observedFirsts.size(); ++k)
        if ((o >> (firstBits + k)) & 1u && !(this->*observedFirsts[k])) return true;
    return false;
}

// Count and flag bits are walked lowest first: countr_zero gives the index and bits &= bits - 1
// clears it. Example: o of 0b101 adds one to amountCells and one to dotCells.
void ColumnEvidence::add(Observation o, const ColumnEvidence* fresh) {
    // A text sets few bits: visit only those.
    for (Observation bits = o & ((1u << flagBits) - 1); bits != 0; bits &= bits - 1)
        ++(this->*observedCounts[static_cast<std::size_t>(std::countr_zero(bits))]);
    for (Observation bits = (o >> flagBits) & ((1u << observedFlags.size()) - 1); bits != 0; bits &= bits - 1)
        this->*observedFlags[static_cast<std::size_t>(std::countr_zero(bits))] = true;
    // Samples are copied only when a fresh object is given and only where this object has none; a
    // sample already held is never replaced.
    if ((o & firstsMask) == 0 || !fresh) return;
    for (std::size_t k = 0; k < observedFirsts.size(); ++k)
        if ((o >> (firstBits + k)) & 1u && !(this->*observedFirsts[k]))
            this->*observedFirsts[k] = fresh->*observedFirsts[k];
}

SeparatorReading readSeparators(std::string_view value) {
    // Digits, signs and separators only: such text might be a number exactly when it holds a digit,
    // and the stripper would leave it as it is.
    bool plainBytes = true, anyDigit = false;
    for (const char c : value) {
        if (isDigitByte(c)) anyDigit = true;
        else if (c != '+' && c != ',' && c != '-' && c != '.') {
            plainBytes = false;
            break;
        }
    }
    std::string_view bytes = value;
    if (plainBytes) {
        if (!anyDigit) return SeparatorReading::none;
    } else {
        // Text with other bytes must pass mightBeNumber and is read after its decorations are
        // stripped.
        if (!mightBeNumber(value)) return SeparatorReading::none;
        bytes = NumberDecorations::strip(value).text;
    }
    if (bytes.empty()) return SeparatorReading::none;
    // One leading sign is dropped; what follows must start with a digit and hold only digits and
    // separators.
    if (bytes[0] == '+' || bytes[0] == '-') bytes.remove_prefix(1);
    if (bytes.empty() || !isDigitByte(bytes[0])) return SeparatorReading::none;
    std::ptrdiff_t dots = 0, commas = 0;
    for (const char c : bytes) {
        if (c == '.') ++dots;
        else if (c == ',') ++commas;
        else if (!isDigitByte(c)) return SeparatorReading::none;
    }
    if (dots == 0 && commas == 0) return SeparatorReading::none;

    if (dots > 0 && commas > 0) {
        // The last separator is the decimal mark: it must occur once and be followed by a digit.
        // The bytes before it must be at least two thousands groups of the other mark, or lakh
        // groups when the mark is a dot, as in "12,34,567.89". The backward search always stops
        // because both marks occur.
        std::size_t last = bytes.size() - 1;
        while (bytes[last] != '.' && bytes[last] != ',') --last;
        const char mark = bytes[last];
        const char group = mark == '.' ? ',' : '.';
        if ((mark == '.' ? dots : commas) != 1 || last + 1 >= bytes.size()) return SeparatorReading::none;
        const std::string_view before = bytes.substr(0, last);
        if (validThousandGroups(before, group, 1))
            return mark == '.' ? SeparatorReading::dotDecimal : SeparatorReading::commaDecimal;
        if (mark == '.' && indianGroups(before)) return SeparatorReading::dotDecimal;
        return SeparatorReading::none;
    }

    // Two or more commas and no dot can only be groups, so the decimal mark is the dot.
    if (commas >= 2) {
        if (indianGroups(bytes) || validThousandGroups(bytes, ',', 2)) return SeparatorReading::dotDecimal;
        return SeparatorReading::none;
    }
    if (dots >= 2) {
        if (!validThousandGroups(bytes, '.', 2)) return SeparatorReading::none;
        // Dots as groups mean a comma decimal unless the text looks like an address: "1.234.567"
        // reads commaDecimal, "10.200.100" none.
        return looksLikeDottedAddress(bytes) ? SeparatorReading::none : SeparatorReading::commaDecimal;
    }

    const char separator = dots == 1 ? '.' : ',';
    const std::size_t at = bytes.find(separator);
    if (at + 1 >= bytes.size()) return SeparatorReading::none;
    // p counts bytes before the separator and q after. A leading zero with two or more bytes
    // before ("01.5") gives none; q other than 3 ("1.5"), a lone 0 before three decimals ("0.123")
    // or four or more bytes before ("1234.567") gives a decimal; otherwise ("1.234", "12,345") the
    // reading is ambiguous.
    const std::size_t p = at, q = bytes.size() - at - 1;
    const SeparatorReading decimal = separator == '.' ? SeparatorReading::dotDecimal : SeparatorReading::commaDecimal;
    if (p >= 2 && bytes[0] == '0') return SeparatorReading::none;
    if (q != 3) return decimal;
    if ((p == 1 && bytes[0] == '0') || p >= 4) return decimal;
    return separator == '.' ? SeparatorReading::ambiguousDot : SeparatorReading::ambiguousComma;
}

} // namespace Corvalen::TextParsing
