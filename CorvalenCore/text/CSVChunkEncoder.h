#pragma once

// Encodes the UTF-8 chunks of one delimited output file, each exactly as CSV::encode would,
// without the byte-order mark (the file gets that once, at its start). Common chunks (well-formed,
// composed, every character in the encoding) are encoded in one pass into a reused buffer; any
// other chunk takes CSV::encode itself.

#include "text/TextEncoding.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace Corvalen {

class CSVChunkEncoder {
public:
    explicit CSVChunkEncoder(TextEncoding encoding);
    CSVChunkEncoder(const CSVChunkEncoder&) = delete;
    CSVChunkEncoder& operator=(const CSVChunkEncoder&) = delete;

    // The bytes of `utf8`, valid until the next call; adds the characters written as "?" to
    // `replaced`.
    std::string_view encode(std::string_view utf8, std::size_t& replaced);

private:
    bool encodeEightBit(std::string_view utf8);
    void encodeWide(std::string_view utf8);

    TextEncoding encoding_;
    std::string mark_;
    std::string out_;
};

} // namespace Corvalen
