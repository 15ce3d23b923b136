#pragma once
// When two compared cells count as equal: numbers within the tolerance, texts under the
// white-space and letter-case options and canonical equivalence, and formula texts.
#include "tools/compare/CompareGrid.h"
#include "tools/compare/CompareOptions.h"

#include <string>
#include <string_view>

namespace Corvalen::CompareValues {

// What the options say about text, settled once per comparison.
struct Rules {
    double tolerance = 0; // 0 for a negative, infinite or not-a-number option
    bool ignoreCase = false;
    bool ignoreWhitespace = false;
    bool compareFormulas = false;

    static Rules of(const CompareOptions& options);
};

bool numbersEqual(double a, double b, double tolerance);
// Two texts under the options, equal when canonically equivalent.
bool textsMatch(std::string_view a, std::string_view b, const Rules& rules);
bool valuesEqual(const CompareValue& a, const CompareValue& b, const Rules& rules);
// Formula texts without "=" (empty for none), compared without spaces and letter case.
bool formulasDiffer(std::string_view a, std::string_view b);

// A key cell's text under the options: white space collapsed and lower-cased when asked.
std::string keyPart(std::string text, const Rules& rules);

} // namespace Corvalen::CompareValues
