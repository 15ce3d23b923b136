#pragma once
// "Show in Folder": the user's file manager shows the file selected in its folder. It is asked
// through the desktop's file-manager interface on the session bus (org.freedesktop.FileManager1,
// ShowItems); when no file manager answers there, the folder that holds the file is opened.
#include <QtCore/QString>

#include <filesystem>

class QDBusConnection;

namespace Corvalen {

// The file's address (file://…) with its bytes as they are on disk, also those that are not UTF-8.
QString localFileURI(const std::filesystem::path& path);

void revealFile(const std::filesystem::path& file);
// The same over the given bus (tests give one of their own).
void revealFile(const std::filesystem::path& file, const QDBusConnection& bus);

} // namespace Corvalen
