/*
 * Turns the URLs of a drop into file-system paths. It keeps only local files and encodes each name
 * with Qt's file-name codec, so the bytes match the stored name.
 */
#include "interface/DroppedFiles.h"

#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>

namespace Corvalen {

std::vector<std::filesystem::path> droppedFiles(const QMimeData* data) {
    std::vector<std::filesystem::path> paths;
    // A null payload gives an empty list.
    if (!data) return paths;
    for (const QUrl& url : data->urls()) {
        // Remote URLs are skipped without error.
        if (!url.isLocalFile()) continue;
        const QByteArray bytes = QFile::encodeName(url.toLocalFile());
        paths.emplace_back(std::string(bytes.constData(), std::size_t(bytes.size())));
    }
    return paths;
}

} // namespace Corvalen
