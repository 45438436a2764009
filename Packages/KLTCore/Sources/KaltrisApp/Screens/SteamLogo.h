#pragma once

#include <QColor>
#include <QPixmap>

// The store icon of the "Steam öffnen" button: the app's "SteamLogo.svg"
// resource drawn in the given colour, else the symbol "arrow.up.forward.app".
// The resource lies in the "Resources" folder beside the program's folder,
// else beside the program; it is looked up once per process.
namespace klt::SteamLogo {

QPixmap pixmap(const QColor& colour);

}  // namespace klt::SteamLogo
