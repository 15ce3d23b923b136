#pragma once
// The message a second start sends to the running instance: a header, then each path followed by a
// NUL byte. It comes from outside the process, so it is decoded strictly. Qt Core only, so the fuzz
// build can take it on its own.
#include <QtCore/QByteArray>

#include <filesystem>
#include <optional>
#include <vector>

namespace Corvalen {

// The largest forwarded message and the most paths in it.
inline constexpr qint64 maxForwardBytes = 1 << 20;
inline constexpr std::size_t maxForwardPaths = 10000;

QByteArray encodeForward(const std::vector<std::filesystem::path>& paths);
// The paths of a well-formed message; none for anything else (too long, no header, a relative or
// empty path, a path with no end, too many paths).
std::optional<std::vector<std::filesystem::path>> decodeForward(const QByteArray& message);

} // namespace Corvalen
