#pragma once

#include "text/CSVDialect.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace Corvalen::CSV {

// The largest delimited file the engine reads (512 MiB; a file of exactly this size is read).
inline constexpr std::int64_t maxFileBytes = 536'870'912;

struct LoadedFile {
    CSVDialect dialect;
    std::string text; // UTF-8, without byte-order mark or directive line
    bool validUTF8 = false; // the text was checked or decoded, so it is well-formed
};

// Reads a delimited file whole and resolves its dialect; a given encoding or delimiter is used as
// it is. Throws CorvalenError: cannotOpen (unreadable, not a regular file, or bytes the encoding
// cannot read), tooLarge (over 512 MB), notAWorkbook (ZIP data), legacyXls (compound document).
// Once the dialect is resolved it is also stored in `resolved`, when given, so that a caller
// keeps it when the bytes are then refused.
LoadedFile loadFile(const std::filesystem::path& path, std::optional<TextEncoding> encoding = std::nullopt,
                    std::optional<std::uint8_t> delimiter = std::nullopt, CSVDialect* resolved = nullptr);

} // namespace Corvalen::CSV
