/*
 * Builds the column union of a stack. Each header's cells are keyed in column order: a key that no
 * earlier cell has produced opens a new output column, while a known key reuses that column's
 * position. Only the first text seen for a key becomes its name.
 */
#include "tools/stack/ColumnUnion.h"

#include "platform/UnicodeText.h"
#include "text/TextParsing.h"

#include <unordered_map>

namespace Corvalen {

ColumnUnion unionColumns(const std::vector<HeaderInfo>& headers) {
    ColumnUnion result;
    std::unordered_map<std::string, std::int64_t> indexOfKey;
    for (const HeaderInfo& header : headers) {
        std::unordered_map<std::string, std::int64_t> seen;
        std::map<std::int64_t, std::int64_t> positions;
        for (const auto& [column, text] : header.cells) {
            std::string key = UnicodeText::lowercased(TextParsing::normalizeSpaces(text, true));
            // A repeated heading keeps its rank: the second Amount only meets another second Amount.
            const std::int64_t occurrence = ++seen[key];
            if (occurrence >= 2) {
                // A second "Amount" in one header gets the key amount, a NUL, then 2, so it
                // matches only another header's second Amount.
                key.push_back('\0');
                key += std::to_string(occurrence);
            }
            auto [it, inserted] = indexOfKey.try_emplace(key, static_cast<std::int64_t>(result.keys.size()));
            if (inserted) {
                result.keys.push_back(key);
                result.names.push_back(text);
            }
            // Positions are 1-based: the first output column is 1.
            positions[column] = it->second + 1;
        }
        result.perSource.push_back(std::move(positions));
    }
    return result;
}

} // namespace Corvalen
