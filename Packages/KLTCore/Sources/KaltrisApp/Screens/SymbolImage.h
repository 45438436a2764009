#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace klt {

// The symbol images the screens name ("hourglass", "gearshape" …), drawn by
// us as small single-colour vector marks in the given colour, square, with
// `size` device-independent pixels. An unknown name gives an empty pixmap.
QPixmap symbolImage(const QString& name, int size, const QColor& colour);

}  // namespace klt
