/*
 * Decides, for one column of parsed text, whether its values are converted as numbers, dates or
 * durations and with which decimal mark, or kept as text with a note saying why. headerKind splits
 * a header into words and matches them against fixed lists of single words and adjacent word
 * pairs, so a header naming postal codes, phone numbers, IDs and the like keeps digits as text.
 * decideColumn runs its checks in a fixed order, and the first that fires decides. The order is
 * date-order conflicts, then header, organisation numbers, unreadable cells, durations and codes,
 * then the chosen mark, then marks seen in the cells, and last the mark most other columns use or
 * the region setting. planColumn wraps it and adds a note for ambiguous dates left unconverted.
 */
#include "text/TextParsing.h"

#include "platform/UnicodeText.h"
#include "text/TextScan.h"

#include <algorithm>
#include <vector>

namespace Corvalen::TextParsing {

namespace {

using Severity = NoteSeverity;

// phrase is returned to callers and quoted in notes; words match any single header word, and pairs
// match two consecutive header words in that order.
struct HeaderKind {
    std::string_view phrase;
    std::vector<std::string_view> words;
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
};

// Order matters: headerKind returns the first kind that matches, so the header "postal date"
// reports postal codes, not dates. The table is built once, on the first call.
const std::vector<HeaderKind>& headerKinds() {
    static const std::vector<HeaderKind> kinds = {
        {"postal codes",
         {"zip", "zipcode", "postal", "postcode", "plz", "postnr", "postnummer", "postleitzahl"},
         {{"post", "code"}, {"code", "postal"}}},
        {"phone numbers",
         {"phone", "mobile", "telephone", "tel", "telefon", "tlf", "mobil", "fax", "telefonnummer",
          "t\u00E9l\u00E9phone", "portable", "handy"},
         {}},
        {"account numbers",
         {"iban", "bic", "swift", "routing", "kontonummer", "kontonr", "last4"},
         {{"account", "number"}, {"account", "no"}, {"acct", "no"}, {"acct", "number"}, {"sort", "code"},
          {"bank", "account"}, {"konto", "nr"}}},
        {"personal or tax numbers",
         {"ssn", "personnummer", "f\u00F8dselsnummer", "fodselsnummer", "fnr", "cpr", "personalnummer", "nif", "dni"},
         {{"social", "security"}, {"personal", "number"}, {"national", "id"}, {"tax", "id"}, {"birth", "number"}}},
        {"product, organisation or payment codes",
         {"sku", "ean", "upc", "gtin", "barcode", "isbn", "orgnr", "organisasjonsnummer", "siret", "siren", "kid",
          "ocr", "artikkelnummer", "artikelnummer"},
         {{"vat", "number"}, {"vat", "no"}, {"vat", "id"}, {"org", "nr"}, {"org", "no"}, {"org", "number"}}},
        {"IDs", {"uuid", "guid"}, {}},
        {"dates",
         {"date", "datum", "dato", "buchungstag", "valutadatum", "bokf\u00F8ringsdato", "bokforingsdato"},
         {}},
    };
    return kinds;
}

// A letter or a numeric character, as words are made of.
bool isWordScalar(char32_t c) {
    // ASCII takes a fast path without property lookups, so ASCII punctuation, underscore and
    // spaces all end a word.
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    const UChar32 u = static_cast<UChar32>(c);
    // The numeric type also admits digits from other scripts, so they join words too.
    return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || u_getIntPropertyValue(u, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Any run of non-word scalars separates words, so a key like "zip/post code" gives zip, post and
// code; an empty or all-punctuation header gives no words.
std::vector<std::string> headerWords(std::string_view header) {
    const std::string key = UnicodeText::caseInsensitiveKey(header);
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < key.size();) {
        const std::size_t start = i;
        const char32_t c = TextScan::nextScalar(key, i);
        // A combining mark belongs to the character before it.
        const bool wordy = TextScan::extendsPrevious(c) ? inWord : isWordScalar(c);
        // Copies the scalar's own bytes from start to i, so multi-byte scalars stay whole in the
        // word.
        if (wordy) {
            word.append(key, start, i - start);
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
        // Remembers the last decision so a combining mark after a separator is also treated as a
        // separator.
        inWord = wordy;
    }
    // The loop only ends a word at a separator, so the last word is flushed here.
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

const char* markName(Decimal mark) { return mark == Decimal::dot ? "the dot" : "the comma"; }

} // namespace

// Returns the first kind with any listed word anywhere, any listed pair adjacent, or, for IDs, a
// last word "id". For example "Customer ID" gives customer and id; no word or pair fits until IDs,
// whose last-word rule matches. "Tax ID" matches personal or tax numbers first.
std::optional<std::string_view> headerKind(std::string_view header) {
    const std::vector<std::string> words = headerWords(header);
    if (words.empty()) return std::nullopt;
    auto has = [&](std::string_view w) { return std::find(words.begin(), words.end(), w) != words.end(); };
    for (const HeaderKind& kind : headerKinds()) {
        bool holds = std::any_of(kind.words.begin(), kind.words.end(), has);
        // Skipped once a single word has matched; with one word there is no adjacent pair to try.
        for (std::size_t k = 0; !holds && k + 1 < words.size(); ++k)
            for (const auto& [first, second] : kind.pairs)
                if (words[k] == first && words[k + 1] == second) holds = true;
        // Only the last word counts here, so "id number" does not match by this rule.
        if (kind.phrase == "IDs" && words.back() == "id") holds = true;
        if (holds) return kind.phrase;
    }
    return std::nullopt;
}

// Returns the mark, the reading rules and at most one note; label starts every note text, and
// chosen, when set, overrides any mark read from the cells.
ColumnPlan decideColumn(const ColumnEvidence& e, std::int64_t dotColumns, std::int64_t commaColumns,
                        std::optional<Decimal> chosen, bool longDigitsAsNumbers, std::string_view label) {
    NumberRules rules;
    rules.parenSingleDigitIsNegative = e.accounting;
    // Long digit strings count as numbers when the caller asks, or when amount-like cells are at
    // least as many, e.g. 3 long cells and 5 amount cells.
    rules.longDigitsAreNumbers = longDigitsAsNumbers || (e.longCells > 0 && e.amountCells >= e.longCells);
    // When dotted groups are read as numbers, IP-like cells stop counting as codes, e.g. 2 code
    // and 3 IP cells give codeCount 5, or 2 with dotted groups on.
    rules.dottedGroupsAreNumbers = chosen == Decimal::comma || e.strongComma > 0;
    const std::int64_t codeCount = e.codeCells + (rules.dottedGroupsAreNumbers ? 0 : e.ipCells);
    const std::int64_t numberCount = e.plainCells + e.dotCells + e.commaCells + e.ambiguousCells;
    const Decimal region = regionDecimal();
    // Most text results carry this mark: the chosen one, else the region's.
    const Decimal usualMark = chosen.value_or(region);

    // Copies the rules built so far and only adds keepText, so the date and number settings still
    // travel with the plan.
    auto leftAsText = [&](Decimal mark, const std::string& reason, Severity severity, bool aboutDates = false) {
        NumberRules kept = rules;
        kept.keepText = true;
        return ColumnPlan{mark, kept,
                          ColumnNote{severity, std::string(label) + " was left as text: " + reason, aboutDates}};
    };
    auto organisationNumbers = [&] {
        return leftAsText(usualMark,
                          "values like " + e.firstOrg.value_or("123 456 789") +
                              " are nine digits in groups of three, as organisation numbers are written, and numbers "
                              "would lose their spaces.",
                          Severity::info);
    };
    auto mixedTimes = [&] {
        return leftAsText(usualMark,
                          "it mixes times such as 1:30 with other values, and a column is converted completely or "
                          "not at all.",
                          Severity::info);
    };

    // Date order is only weighed when no code or IP cells exist. Proof of both orders keeps text,
    // one proof fixes the order, and no proof leaves the default.
    if (e.ambiguousDates > 0 && e.codeCells == 0 && e.ipCells == 0) {
        if (e.dayFirstProof > 0 && e.monthFirstProof > 0)
            return leftAsText(usualMark,
                              "it has dates written day first (28/10/2026) and month first (10/28/2026), so none were "
                              "converted.",
                              Severity::warning, true);
        if (e.dayFirstProof > 0) rules.datesAreDayFirst = true;
        else if (e.monthFirstProof > 0) rules.datesAreDayFirst = false;
    }

    // With number-like cells, the header, organisation numbers, unreadable cells, durations and
    // codes each force text, in this order.
    if (numberCount > 0) {
        if (e.header) {
            if (const auto kind = headerKind(*e.header))
                return leftAsText(usualMark,
                                  "the header \"" + *e.header + "\" says these are " + std::string(*kind) +
                                      ", not amounts, so the digits stay as they are (text).",
                                  Severity::info, *kind == "dates");
        }
        if (e.orgCells > 0) return organisationNumbers();
        // Unreadable cells only block here; without number cells they reach the mark checks below.
        if (e.unreadCells > 0)
            return leftAsText(usualMark,
                              std::to_string(e.unreadCells) + " value(s) such as \"" + e.firstUnread.value_or("") +
                                  "\" have digits but could not be read as numbers (units, letters or text around "
                                  "them), and a column is converted completely or not at all.",
                              Severity::info);
        if (e.durationCells > 0) return mixedTimes();
        // Long digit strings force text only when they are not being read as numbers.
        if (codeCount > 0 || (e.longCells > 0 && !rules.longDigitsAreNumbers))
            return leftAsText(usualMark,
                              "it mixes codes (leading zeros, phone numbers, addresses or very long digit strings)" +
                                  (e.firstCode ? " (first: " + *e.firstCode + ")" : std::string()) +
                                  " with numbers, and a column is converted completely or not at all.",
                              Severity::info);
    } else {
        if (e.orgCells > 0) return organisationNumbers();
        // Without number cells, durations convert as times unless unreadable or code cells sit
        // beside them.
        if (e.durationCells > 0) {
            if (e.unreadCells > 0 || codeCount > 0) return mixedTimes();
            rules.durationsAreTimes = true;
            rules.durationSeconds = e.durationSeconds;
        }
    }

    // A chosen mark is final: any cell of the opposing count keeps the whole column as text with a
    // warning.
    if (chosen == Decimal::dot) {
        if (e.commaCells > 0)
            return leftAsText(Decimal::dot,
                              "some values are written the other way than the decimal mark you chose (1,234.56).",
                              Severity::warning);
        return ColumnPlan{Decimal::dot, rules, std::nullopt};
    }
    if (chosen == Decimal::comma) {
        if (e.dotCells > 0)
            return leftAsText(Decimal::comma,
                              "some values are written the other way than the decimal mark you chose (1.234,56).",
                              Severity::warning);
        return ColumnPlan{Decimal::comma, rules, std::nullopt};
    }
    // With no choice, cells seen in both styles conflict, and a single style sets the mark.
    if (e.dotCells > 0 && e.commaCells > 0)
        return leftAsText(region,
                          "it writes numbers both as 1,234.56 and as 1.234,56. Choose the decimal mark to convert it.",
                          Severity::warning);
    if (e.dotCells > 0) return ColumnPlan{Decimal::dot, rules, std::nullopt};
    if (e.commaCells > 0) return ColumnPlan{Decimal::comma, rules, std::nullopt};

    // The mark strictly more other columns use; a tie, including 0 and 0, leaves it empty. E.g. 3
    // dot and 1 comma columns give dot.
    std::optional<Decimal> others;
    if (commaColumns < dotColumns) others = Decimal::dot;
    else if (dotColumns < commaColumns) others = Decimal::comma;
    // No ambiguous cells means no value can be misread, so the plan needs no note.
    if (e.ambiguousCells == 0) return ColumnPlan{others.value_or(region), rules, std::nullopt};
    // Ambiguous cells convert with a warning when other columns agree with the region or give no
    // lead; when they disagree with it, the column stays text.
    if (!others || *others == region) {
        const Decimal mark = others.value_or(region);
        return ColumnPlan{
            mark, rules,
            ColumnNote{Severity::warning,
                       std::string(label) +
                           ": check this, a wrong reading is out by a factor of 1,000. Nothing in the file shows the "
                           "decimal mark, so values like 1,234 or 1.234 were read with " +
                           markName(mark) + " as the decimal mark (" +
                           (others ? "like the other columns" : "this computer's region setting") + "), that is " +
                           (mark == Decimal::dot ? "1,234 as one thousand two hundred and thirty-four"
                                                 : "1,234 as one and 234 thousandths") +
                           ". Choose the decimal mark to change this."}};
    }
    return leftAsText(region,
                      std::string("values like 1,234 or 1.234 could be thousands or decimals; the other columns use ") +
                          markName(*others) + " as the decimal mark but this computer's region uses " +
                          markName(region) + ". Choose the decimal mark to convert it.",
                      Severity::warning);
}

ColumnPlan planColumn(const ColumnEvidence& e, std::int64_t dotColumns, std::int64_t commaColumns,
                      std::optional<Decimal> chosen, bool longDigitsAsNumbers, std::string_view label) {
    ColumnPlan plan = decideColumn(e, dotColumns, commaColumns, chosen, longDigitsAsNumbers, label);
    // The note is added only when decideColumn gave none, the column is converted, day-first is
    // not set, and there are no code or IP cells.
    if (!plan.note && e.ambiguousDates > 0 && !plan.rules.datesAreDayFirst && !plan.rules.keepText &&
        e.ipCells == 0 && e.codeCells == 0)
        plan.note = ColumnNote{Severity::info,
                               std::string(label) +
                                   ": dates such as 03/04/2026 could be day first or month first and nothing in the "
                                   "column says which, so they were left as text.",
                               true};
    return plan;
}

// True only for 1 to 15 decimals and trimmed text that ends in '0' and holds only ASCII digits,
// signs, dots, commas, apostrophes and spaces. E.g. "1.230" with 3 decimals is true, "12a0" is
// false, and blank text is false.
bool isZeroPrefixedDigits(std::string_view text, std::int64_t decimals) {
    if (decimals < 1 || decimals > 15) return false;
    const std::string_view t = TextScan::trimWhiteSpace(text);
    if (t.empty() || t.back() != '0') return false;
    return std::all_of(t.begin(), t.end(), [](char c) {
        return TextScan::isASCIIDigit(static_cast<unsigned char>(c)) || c == '+' || c == ',' || c == '-' ||
               c == '.' || c == '\'' || c == ' ';
    });
}

} // namespace Corvalen::TextParsing
