/*
 * Converts the Clean date-order and decimal-mark choices to and from their text words. Each parser
 * tries every value in its all-values array and returns the first whose word matches exactly; the
 * two enums share the word "auto".
 */
#include "tools/clean/CleanOptions.h"

namespace Corvalen {

std::string_view rawValue(CleanOptions::DateOrder order) {
    switch (order) {
    case CleanOptions::DateOrder::automatic: return "auto";
    case CleanOptions::DateOrder::dayFirst: return "dayFirst";
    case CleanOptions::DateOrder::monthFirst: return "monthFirst";
    }
    // Reached only for a value outside the three enumerators, such as one cast from a stray byte;
    // it reads back as automatic.
    return "auto";
}

// Matching is exact and case-sensitive, so "Auto" or an empty text gives nullopt rather than a
// default.
std::optional<CleanOptions::DateOrder> cleanDateOrderFromRawValue(std::string_view raw) {
    for (auto order : allCleanDateOrders)
        if (rawValue(order) == raw) return order;
    return std::nullopt;
}

std::string_view rawValue(CleanOptions::DecimalMark mark) {
    switch (mark) {
    case CleanOptions::DecimalMark::automatic: return "auto";
    case CleanOptions::DecimalMark::dot: return "dot";
    case CleanOptions::DecimalMark::comma: return "comma";
    }
    return "auto";
}

std::optional<CleanOptions::DecimalMark> cleanDecimalMarkFromRawValue(std::string_view raw) {
    for (auto mark : allCleanDecimalMarks)
        if (rawValue(mark) == raw) return mark;
    return std::nullopt;
}

} // namespace Corvalen
