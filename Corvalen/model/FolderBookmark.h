#pragma once
// The stored form of the output folder: versioned, length-checked bytes that record the folder's
// path. Bytes from the settings file are untrusted; anything else than this form is refused.
#include <QtCore/QByteArray>

#include <filesystem>
#include <optional>

namespace Corvalen::FolderBookmark {

// "CVBM", a version byte, the path's length as four bytes (little-endian), then the path's bytes.
inline constexpr char magic[4] = {'C', 'V', 'B', 'M'};
inline constexpr char version = 1;
inline constexpr std::size_t headerSize = 9;
// Longer than any path the system can open.
inline constexpr std::size_t maxPathBytes = 65536;

// None for a path that is not absolute, is empty, holds a NUL or is too long.
std::optional<QByteArray> encode(const std::filesystem::path& folder);
// The recorded path; none for bytes of another form, version or length.
std::optional<std::filesystem::path> decode(const QByteArray& bytes);

} // namespace Corvalen::FolderBookmark
