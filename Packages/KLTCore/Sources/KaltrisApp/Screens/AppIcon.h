#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>

// The program's icon: a controller drawn like the app's symbols, in white on
// a rounded square of the app's background colours.
namespace klt::AppIcon {

// The icon as a square image of `size` pixels.
QImage image(int size);
// The window icon, at the sizes desktops ask for.
QIcon icon();
// The icon as an .icns file (PNG entries of 16 to 1024 pixels): the
// "AppIcon.icns" beside the program that game host bundles fall back to.
QByteArray icns();

}  // namespace klt::AppIcon
