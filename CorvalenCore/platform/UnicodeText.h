#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Corvalen::UnicodeText {

// True when every byte sequence is well-formed UTF-8.
bool isValidUTF8(std::string_view text);

// Well-formed UTF-8: each maximal ill-formed subsequence becomes U+FFFD.
std::string repairUTF8(std::string_view text);

// The key for text equality under canonical equivalence (NFC). ASCII passes through untouched.
std::string textKey(std::string_view utf8);
// True when textKey(utf8) is utf8 itself (well-formed and already NFC); no copy is made.
bool isTextKey(std::string_view utf8);

// Equality under canonical equivalence. Text that is not well-formed UTF-8 equals only the same
// bytes: repairing it first would make different names equal.
bool sameText(std::string_view a, std::string_view b);

// Locale-independent (root locale) full Unicode lower-casing.
std::string lowercased(std::string_view utf8);

// Case-insensitive key: lower-cased, then canonical. Sheet, table and name keys use it.
std::string caseInsensitiveKey(std::string_view utf8);

// Length in UTF-16 code units (the unit of the cell text limit).
std::size_t utf16Length(std::string_view utf8);

// Number of user-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view utf8);

// Byte offset of the end of the first `count` grapheme clusters (the whole length when fewer). In
// text that is not well-formed UTF-8, each maximal ill-formed subpart counts as one character.
std::size_t graphemePrefixBytes(std::string_view utf8, std::size_t count);

} // namespace Corvalen::UnicodeText
