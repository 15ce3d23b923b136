#pragma once
// The six tools and the small choices their option panels offer.
#include "text/TextEncoding.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvalen {

enum class Tool : std::uint8_t { merge, split, compare, clean, findReplace, convert };
inline constexpr std::array<Tool, 6> allTools = {Tool::merge, Tool::split,       Tool::compare,
                                                 Tool::clean, Tool::findReplace, Tool::convert};

enum class MergeMode : std::uint8_t { workbook, oneSheet };
inline constexpr std::array<MergeMode, 2> allMergeModes = {MergeMode::workbook, MergeMode::oneSheet};

enum class SplitMode : std::uint8_t { bySheet, byColumn, everyRows };
inline constexpr std::array<SplitMode, 3> allSplitModes = {SplitMode::bySheet, SplitMode::byColumn,
                                                           SplitMode::everyRows};

enum class ConvertMode : std::uint8_t { csvToXlsx, xlsxToCsv };
inline constexpr std::array<ConvertMode, 2> allConvertModes = {ConvertMode::csvToXlsx, ConvertMode::xlsxToCsv};

enum class DelimiterChoice : std::uint8_t { automatic, comma, semicolon, tab, pipe };
inline constexpr std::array<DelimiterChoice, 5> allDelimiterChoices = {
    DelimiterChoice::automatic, DelimiterChoice::comma, DelimiterChoice::semicolon, DelimiterChoice::tab,
    DelimiterChoice::pipe};

enum class DecimalChoice : std::uint8_t { automatic, dot, comma };
inline constexpr std::array<DecimalChoice, 3> allDecimalChoices = {DecimalChoice::automatic, DecimalChoice::dot,
                                                                   DecimalChoice::comma};

enum class OutDecimalChoice : std::uint8_t { automatic, dot, comma };
inline constexpr std::array<OutDecimalChoice, 3> allOutDecimalChoices = {
    OutDecimalChoice::automatic, OutDecimalChoice::dot, OutDecimalChoice::comma};

// The case names ("merge", "findReplace", "auto", "oneSheet", ...). `auto` is a C++ keyword, so
// those cases are spelled `automatic` in code; their raw value is still "auto".
std::string_view rawValue(Tool tool);
std::string_view rawValue(MergeMode mode);
std::string_view rawValue(SplitMode mode);
std::string_view rawValue(ConvertMode mode);
std::string_view rawValue(DelimiterChoice choice);
std::string_view rawValue(DecimalChoice choice);
std::string_view rawValue(OutDecimalChoice choice);

// The case whose raw value is exactly `raw` (case-sensitive), or none.
template <class E, std::size_t N>
std::optional<E> choiceFromRawValue(const std::array<E, N>& cases, std::string_view raw) {
    for (E value : cases)
        if (rawValue(value) == raw) return value;
    return std::nullopt;
}

// The tool's 1-based position among all tools, as text ("1" to "6").
std::string ordinalLabel(Tool tool);

// The ASCII byte of a fixed delimiter; none for automatic.
std::optional<std::uint8_t> delimiterByte(DelimiterChoice choice);

// The encoding of text files read by Convert: a fixed one, or detection.
struct EncodingChoice {
    std::optional<TextEncoding> fixed; // none: detect

    static EncodingChoice automatic() { return {}; }
    static EncodingChoice of(TextEncoding encoding) { return EncodingChoice{encoding}; }
    bool isAutomatic() const { return !fixed; }

    // "Detect", or the encoding's display name ("UTF-8", "UTF-16 LE", "Mac Roman", ...).
    std::string_view label() const;
    // "auto", or the encoding's raw value.
    std::string_view id() const;
    // Feeds 0 for automatic, 1 and the encoding for a fixed one.
    std::size_t hash() const;

    // Detect first, then every encoding in the pickers' order: ten entries, built once.
    static const std::array<EncodingChoice, 10>& allChoices();

    friend bool operator==(const EncodingChoice&, const EncodingChoice&) = default;
};

} // namespace Corvalen
