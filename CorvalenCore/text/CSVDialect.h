#pragma once

#include "text/TextEncoding.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvalen {

// How a delimited file is written: the byte between fields and the encoding of its bytes.
// The quote is always the double quote; line endings are recognised when reading.
struct CSVDialect {
    std::uint8_t delimiter = ',';
    TextEncoding encoding = TextEncoding::utf8;

    friend bool operator==(const CSVDialect&, const CSVDialect&) = default;
};

namespace CSV {

// "tab", "comma", "semicolon", "pipe" or "custom".
std::string_view delimiterName(std::uint8_t delimiter);

// A first line "sep=X" naming the delimiter, and how many bytes the line takes with its line end.
struct SepLine {
    std::uint8_t delimiter = ',';
    std::size_t length = 0;

    friend bool operator==(const SepLine&, const SepLine&) = default;
};

// The directive at the start of UTF-8 text, or none.
std::optional<SepLine> parseSepLine(std::string_view utf8);

// The encoding a file's bytes (or a sample of them) are most likely in. Never isoLatin1 or macRoman.
TextEncoding detectEncoding(std::string_view data);

// The delimiter of UTF-8 text, by scoring comma, semicolon, tab and pipe; comma when none fits.
std::uint8_t detectDelimiter(std::string_view utf8);

// Encoding of all the data and the delimiter of its first MiB; the directive line is not consulted.
CSVDialect detectDialect(std::string_view data);

// A file's text once its dialect is resolved: the directive line, if any, is removed.
struct ResolvedText {
    CSVDialect dialect;
    std::string text;        // UTF-8, byte-order mark and directive line removed
    bool rejected = false;   // the encoding's decoder refused the bytes, or they decode to NUL
                             // characters (text is then empty)
    bool sepLine = false;    // a directive line was found and removed
    bool validUTF8 = false;  // the text is known to be well-formed: checked by detection, or decoded
};

// Resolves the dialect of a file's bytes: the given encoding or the detected one, then the given
// delimiter, else the directive's, else the detected one. A directive line is removed in every case.
ResolvedText resolveDialect(std::string data, std::optional<TextEncoding> encoding,
                            std::optional<std::uint8_t> delimiter);

} // namespace CSV

} // namespace Corvalen
