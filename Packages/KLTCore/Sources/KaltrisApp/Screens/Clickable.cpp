/*
 * Gives a widget the pointing-hand cursor; the title bar variant simply forwards.
 */
#include "KaltrisApp/Screens/Clickable.h"

#include <QWidget>

namespace klt {

void clickable(QWidget* widget) {
    widget->setCursor(Qt::PointingHandCursor);
}

void clickableInTitlebar(QWidget* widget) {
    clickable(widget);
}

}  // namespace klt
