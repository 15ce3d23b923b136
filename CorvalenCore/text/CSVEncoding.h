#pragma once

#include "text/TextEncoding.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Corvalen::CSV {

// Whether the whole buffer is well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF; a sequence cut off by the end is ill-formed).
bool isValidUTF8(std::string_view data);

// The data as UTF-8, its byte-order mark removed. UTF-8 passes through unchecked (the record
// reader repairs it field by field). When the encoding's decoder rejects the bytes, the text is
// empty.
std::string decodeToUTF8(std::string_view data, TextEncoding encoding);

// The same, taking the buffer (UTF-8 is passed on in place) and answering none on rejection.
std::optional<std::string> decodeToUTF8OrReject(std::string data, TextEncoding encoding);

// Text encoded for output, with the encoding's byte-order mark, and how many characters the
// encoding could not hold and were written as "?".
struct EncodedText {
    std::string bytes;
    std::size_t replaced = 0;

    friend bool operator==(const EncodedText&, const EncodedText&) = default;
};

EncodedText encode(std::string_view utf8, TextEncoding encoding);
// The same without the byte-order mark, appended to `out` (one chunk of a file whose mark was
// written once); answers how many characters were written as "?".
std::size_t appendEncoded(std::string& out, std::string_view utf8, TextEncoding encoding);

} // namespace Corvalen::CSV
