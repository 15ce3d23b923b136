#include "text/CSVLoader.h"

#include "platform/FileIO.h"
#include "base/CorvalenError.h"

namespace Corvalen::CSV {

LoadedFile loadFile(const std::filesystem::path& path, std::optional<TextEncoding> encoding,
                    std::optional<std::uint8_t> delimiter, CSVDialect* resolvedDialect) {
    const std::string name = FileIO::displayName(path);
    // Linux has no cloud placeholders, so there is nothing to refuse before reading. Only regular
    // files are opened, without blocking, and the size cap holds while reading.
    std::string data;
    if (!FileIO::readWholeFile(path, maxFileBytes, data))
        throw CorvalenError::tooLarge(name + " is larger than 512 MB.", "Split it into smaller files first.").naming(name);

    const std::string_view bytes(data);
    if (bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4)) throw CorvalenError::notAWorkbook(name);
    if (bytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        throw CorvalenError::legacyXls(name);

    ResolvedText resolved = resolveDialect(std::move(data), encoding, delimiter);
    if (resolvedDialect) *resolvedDialect = resolved.dialect;
    // Bytes the encoding refuses are not an empty file: say what went wrong.
    if (resolved.rejected)
        throw CorvalenError::cannotOpen(
            name, "it could not be read as " + std::string(displayName(resolved.dialect.encoding)) + " text");
    return LoadedFile{resolved.dialect, std::move(resolved.text), resolved.validUTF8};
}

} // namespace Corvalen::CSV
