#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace Corvalen::XML {

// Element text: & < > become entities, CR a character reference (a raw CR would read back as
// LF); C0 controls other than TAB, LF, CR and U+FFFE/U+FFFF are removed. Text that needs nothing
// comes back as it is.
std::string escapeText(std::string_view text);

// A double-quoted attribute value (without the quotes): also " and TAB, LF, CR as references.
std::string escapeAttribute(std::string_view text);

// Cell and shared-string text: & < > as entities, CR, other C0 controls and U+FFFE/U+FFFF as
// _xHHHH_ escapes, and an underscore that would read as such an escape as _x005F_.
std::string escapeCellText(std::string_view text);

// True when the seven scalars from `position` spell an underscore escape (_x, four hex digits, _).
bool isEscapeLookalike(std::span<const char32_t> scalars, std::size_t position);

// The five predefined entities and the character references decoded; anything else left as is.
std::string decodeEntities(std::string_view raw);
// Appends decodeEntities(raw) to `out` (for callers reusing a buffer).
void appendDecodedEntities(std::string& out, std::string_view raw);

// Line ends as an XML reader sees them: CR LF and a lone CR become LF (in place).
void normaliseLineEnds(std::string& text);
// An attribute value as an XML reader sees it: line ends joined, then TAB, LF and CR as spaces
// (in place; references are decoded afterwards, so &#10; still gives a line feed).
void normaliseAttributeSpace(std::string& value);
// True when `raw` holds a byte that the normalisers above would change.
inline bool hasCarriageReturn(std::string_view raw) { return raw.find('\r') != std::string_view::npos; }
bool hasAttributeSpace(std::string_view raw);

// The part of a qualified name after its last ":" (a view into the argument).
std::string_view localName(std::string_view qualifiedName);

// Appending forms of the escapers, used by the writer; each appends exactly what the function
// above returns.
void appendEscapedText(std::string& out, std::string_view text);
void appendEscapedAttribute(std::string& out, std::string_view text);
void appendEscapedCellText(std::string& out, std::string_view text);

} // namespace Corvalen::XML
