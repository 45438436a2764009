#include "KaltrisApp/Screens/AppStyle.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QRadialGradient>
#include <QStyleFactory>

namespace klt::AppStyle {

QColor top() {
    return QColor::fromRgbF(0.02f, 0.024f, 0.035f);
}
QColor middle() {
    return QColor::fromRgbF(0.025f, 0.04f, 0.09f);
}
QColor bottom() {
    return QColor::fromRgbF(0.03f, 0.07f, 0.17f);
}
QColor gold() {
    return QColor::fromRgbF(0.86f, 0.66f, 0.3f);
}
QColor card() {
    return QColor::fromRgbF(1, 1, 1, 0.06f);
}

QColor red() {
    return QColor(255, 69, 58);
}
QColor orange() {
    return QColor(255, 159, 10);
}
QColor green() {
    return QColor(48, 209, 88);
}
QColor blue() {
    return QColor(10, 132, 255);
}
QColor grey() {
    return QColor::fromRgbF(0.3f, 0.3f, 0.3f);
}

void paintBackground(QPainter& painter, const QRectF& rect) {
    QLinearGradient linear(rect.topLeft(), rect.bottomLeft());
    linear.setColorAt(0, top());
    linear.setColorAt(0.5, middle());
    linear.setColorAt(1, bottom());
    painter.fillRect(rect, linear);

    QRadialGradient glow(rect.topRight(), 950);
    QColor strong = gold(), weak = gold();
    strong.setAlphaF(0.3f);
    weak.setAlphaF(0.11f);
    glow.setColorAt(0, strong);
    glow.setColorAt(0.5, weak);
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(rect, glow);
}

void applyDarkScheme(QApplication& application) {
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette;
    palette.setColor(QPalette::Window, top());
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(28, 30, 36));
    palette.setColor(QPalette::AlternateBase, QColor(36, 38, 46));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 160));
    palette.setColor(QPalette::Button, QColor(52, 54, 62));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(44, 46, 54));
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::Highlight, blue());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, blue());
    palette.setColor(QPalette::BrightText, red());
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 130));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 130));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 130));
    application.setPalette(palette);
}

}  // namespace klt::AppStyle
