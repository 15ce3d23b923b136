#pragma once

#include "sheet/FormulaTokenizer.h"
#include "sheet/NameTables.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen::FormulaRewriter {

// A piece of formula text: code where words may be replaced (editable), or a string literal, a
// quoted sheet name, a bracket group or a protected name (not editable).
struct Segment {
    std::string text;
    bool editable = false;
    bool operator==(const Segment&) const = default;
};

// The formula moved by a row and a column offset (a shared formula's master text turned into the
// text of another cell of the group); nothing when a moved reference would leave the sheet. With
// both offsets 0 the text is returned unscanned.
std::optional<std::string> shift(std::string_view text, std::int64_t rowOffset, std::int64_t columnOffset);

// The per-reference action of shift.
RefEdit shiftReference(RefToken& token, std::int64_t rowOffset, std::int64_t columnOffset);

// Hands every reference and sheet-qualified name to `visitor`, in text order.
TransformFlags visitReferences(std::string_view text, RefAction visitor);

// The tokenizer with empty tables and an action that keeps every reference.
TransformFlags scan(std::string_view text);

// Whether the formula refers into another workbook.
bool referencesExternalWorkbook(std::string_view text);

// Cuts the formula into segments whose texts join back to it exactly. With `protectedNames`
// (keys by UnicodeText::caseInsensitiveKey), sheet names, table names and those names become
// non-editable segments of their own.
std::vector<Segment> splitSegments(std::string_view text, const NameSet* protectedNames = nullptr);

// Moves collected code text into `segments` and clears it.
void flushCodeSegment(std::string& collected, bool followedByBracket, const NameSet* protectedNames,
                      std::vector<Segment>& segments);

// Whether literals, quoted names, parentheses, brackets and braces are all closed; the test an
// edited formula must pass before it is accepted.
bool isBalanced(std::string_view text);

} // namespace Corvalen::FormulaRewriter
