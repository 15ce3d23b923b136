/*
 * Writes and reads the stored form of the output folder: four magic bytes, a version byte, a
 * little-endian 32-bit length, then the path's bytes. decode refuses anything that encode would
 * not produce, so a stored folder reads back as the same path and other bytes give none.
 */
#include "model/FolderBookmark.h"

#include <cstring>

namespace Corvalen::FolderBookmark {

std::optional<QByteArray> encode(const std::filesystem::path& folder) {
    const std::string& text = folder.native();
    if (text.empty() || !folder.is_absolute() || text.size() > maxPathBytes) return std::nullopt;
    if (text.find('\0') != std::string::npos) return std::nullopt;
    QByteArray bytes;
    bytes.append(magic, sizeof magic);
    bytes.append(version);
    const auto length = static_cast<std::uint32_t>(text.size());
    // The low byte comes first, so a 13-byte path gives 0D 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.append(static_cast<char>((length >> shift) & 0xFF));
    bytes.append(text.data(), static_cast<qsizetype>(text.size()));
    return bytes;
}

std::optional<std::filesystem::path> decode(const QByteArray& bytes) {
    if (static_cast<std::size_t>(bytes.size()) < headerSize) return std::nullopt;
    if (std::memcmp(bytes.constData(), magic, sizeof magic) != 0 || bytes[4] != version) return std::nullopt;
    std::uint32_t length = 0;
    // Casting through uint8_t stops a byte such as 0x80 from sign-extending into the upper bits.
    for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[5 + i])) << (8 * i);
    if (length == 0 || length > maxPathBytes) return std::nullopt;
    // Extra or missing bytes fail here: a 9-byte header and a 5-byte path must come to exactly 14
    // bytes.
    if (static_cast<std::size_t>(bytes.size()) - headerSize != length) return std::nullopt;
    std::string text(bytes.constData() + headerSize, length);
    if (text.find('\0') != std::string::npos || text.front() != '/') return std::nullopt;
    return std::filesystem::path(std::move(text));
}

} // namespace Corvalen::FolderBookmark
