#pragma once
// The local files and folders of a drop, their paths with the bytes the file system gave them.
#include <filesystem>
#include <vector>

class QMimeData;

namespace Corvalen {

std::vector<std::filesystem::path> droppedFiles(const QMimeData* data);

} // namespace Corvalen
