#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QApplication;
class QPainter;

// The app's colours (sRGB) and its background, shared by every screen.
namespace klt::AppStyle {

QColor top();
QColor middle();
QColor bottom();
QColor gold();
QColor card();  // white at 6 %

// The platform's standard colours in their dark appearance, and the badges' grey.
QColor red();
QColor orange();
QColor green();
QColor blue();
QColor grey();

// A top-to-bottom gradient through top, middle and bottom, under a radial gold
// glow from the top right corner (radius 950 points).
void paintBackground(QPainter& painter, const QRectF& rect);

// The style sheet of the standard controls: push buttons (the default and
// "prominent" ones in the accent colour, "destructive" ones in red), combo
// boxes, check boxes, scroll bars and tooltips, in the app's colours and radii.
QString controlSheet();

// The dark colour scheme, the style the app's windows are drawn with and the
// program's icon, which every window shows.
void applyDarkScheme(QApplication& application);

}  // namespace klt::AppStyle
