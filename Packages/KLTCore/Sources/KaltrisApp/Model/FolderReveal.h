#pragma once

#include <QDBusConnection>

#include <filesystem>

namespace klt::FolderReveal {

// Asks the desktop's file manager to show the folder selected in its parent
// (the freedesktop FileManager1 ShowItems call); when the bus has no file
// manager or the call fails, opens the folder itself with xdg-open. Returns at
// once: the call's answer arrives in the event loop. Never goes through a shell.
void reveal(const std::filesystem::path& folder, const QDBusConnection& bus = QDBusConnection::sessionBus());

}  // namespace klt::FolderReveal
