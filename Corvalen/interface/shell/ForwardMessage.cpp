/*
 * Encodes a list of paths as a fixed header followed by each native path and a NUL byte. Decoding
 * checks the message strictly and gives nothing at all for any malformed input, never a partial
 * list.
 */
#include "interface/shell/ForwardMessage.h"

namespace Corvalen {
namespace {

const QByteArray header = QByteArrayLiteral("CORVALEN-OPEN 1\n");

} // namespace

QByteArray encodeForward(const std::vector<std::filesystem::path>& paths) {
    QByteArray message = header;
    for (const auto& path : paths) {
        message.append(path.native().data(), qsizetype(path.native().size()));
        message.append('\0');
    }
    return message;
}

std::optional<std::vector<std::filesystem::path>> decodeForward(const QByteArray& message) {
    // The size limit is tested first, so an oversized message is rejected before any scanning.
    if (message.size() > maxForwardBytes || !message.startsWith(header)) return std::nullopt;
    std::vector<std::filesystem::path> paths;
    qsizetype at = header.size();
    while (at < message.size()) {
        const qsizetype end = message.indexOf('\0', at);
        // Rejects a missing terminator, an empty path and any path not starting with '/'.
        if (end < 0 || end == at || message.at(at) != '/') return std::nullopt;
        if (paths.size() == maxForwardPaths) return std::nullopt;
        paths.emplace_back(std::string(message.constData() + at, std::size_t(end - at)));
        at = end + 1;
    }
    return paths;
}

} // namespace Corvalen
