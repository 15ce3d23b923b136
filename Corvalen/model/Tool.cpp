/*
 * Maps the tool and option enums to their raw strings and builds the encoding choices the pickers
 * list. choiceFromRawValue in the header searches these raw values, so each string returned here
 * must stay unique within its enum for a lookup to find the right case.
 */
#include "model/Tool.h"

#include <functional>

namespace Corvalen {

std::string_view rawValue(Tool tool) {
    switch (tool) {
    case Tool::merge: return "merge";
    case Tool::split: return "split";
    case Tool::compare: return "compare";
    case Tool::clean: return "clean";
    case Tool::findReplace: return "findReplace";
    case Tool::convert: return "convert";
    }
    // Reached only for a value outside the enum, which falls back to the first tool's raw value.
    return "merge";
}

std::string_view rawValue(MergeMode mode) { return mode == MergeMode::workbook ? "workbook" : "oneSheet"; }

std::string_view rawValue(SplitMode mode) {
    switch (mode) {
    case SplitMode::bySheet: return "bySheet";
    case SplitMode::byColumn: return "byColumn";
    case SplitMode::everyRows: return "everyRows";
    }
    return "bySheet";
}

std::string_view rawValue(ConvertMode mode) { return mode == ConvertMode::csvToXlsx ? "csvToXlsx" : "xlsxToCsv"; }

std::string_view rawValue(DelimiterChoice choice) {
    switch (choice) {
    case DelimiterChoice::automatic: return "auto";
    case DelimiterChoice::comma: return "comma";
    case DelimiterChoice::semicolon: return "semicolon";
    case DelimiterChoice::tab: return "tab";
    case DelimiterChoice::pipe: return "pipe";
    }
    return "auto";
}

std::string_view rawValue(DecimalChoice choice) {
    switch (choice) {
    case DecimalChoice::automatic: return "auto";
    case DecimalChoice::dot: return "dot";
    case DecimalChoice::comma: return "comma";
    }
    return "auto";
}

std::string_view rawValue(OutDecimalChoice choice) {
    switch (choice) {
    case OutDecimalChoice::automatic: return "auto";
    case OutDecimalChoice::dot: return "dot";
    case OutDecimalChoice::comma: return "comma";
    }
    return "auto";
}

// Relies on the enum's declaration order starting at 0, so convert, the sixth case, gives "6".
std::string ordinalLabel(Tool tool) { return std::to_string(static_cast<int>(tool) + 1); }

std::optional<std::uint8_t> delimiterByte(DelimiterChoice choice) {
    switch (choice) {
    case DelimiterChoice::automatic: return std::nullopt;
    case DelimiterChoice::comma: return std::uint8_t{0x2C};
    case DelimiterChoice::semicolon: return std::uint8_t{0x3B};
    case DelimiterChoice::tab: return std::uint8_t{0x09};
    case DelimiterChoice::pipe: return std::uint8_t{0x7C};
    }
    return std::nullopt;
}

std::string_view EncodingChoice::label() const { return fixed ? displayName(*fixed) : "Detect"; }

// Uses the raw value, not the display name that label() returns.
std::string_view EncodingChoice::id() const { return fixed ? rawValue(*fixed) : "auto"; }

std::size_t EncodingChoice::hash() const {
    // Automatic hashes 0. A fixed encoding combines hash(1) times 31 with the hash of its raw
    // value, so equal choices hash equally and different encodings usually differ.
    if (!fixed) return std::hash<int>{}(0);
    const std::size_t encoding = std::hash<std::string_view>{}(rawValue(*fixed));
    return std::hash<int>{}(1) * 31 + encoding;
}

const std::array<EncodingChoice, 10>& EncodingChoice::allChoices() {
    // Built by a lambda into a function-local static on the first call, so later calls return the
    // same array.
    static const std::array<EncodingChoice, 10> choices = [] {
        std::array<EncodingChoice, 10> list{};
        list[0] = automatic();
        // Slot 0 holds detection, and encoding i of allTextEncodings goes to slot i+1, keeping the
        // pickers' order.
        for (std::size_t i = 0; i < allTextEncodings.size(); ++i) list[i + 1] = of(allTextEncodings[i]);
        return list;
    }();
    return choices;
}

} // namespace Corvalen
