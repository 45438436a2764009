/*
 * Holds the screens' colours, paints their shared background and dresses the application's
 * standard widgets. applyDarkScheme combines the parts on the application object: the style sheet
 * draws the controls it has rules for, while the palette gives colours to whatever asks for a role
 * instead. The sheet repeats blue() and red() as the literals #0a84ff and #ff453a, so a change to
 * either function must be made in controlSheet as well.
 */
#include "KaltrisApp/Screens/AppStyle.h"

#include "KaltrisApp/Screens/AppControlStyle.h"
#include "KaltrisApp/Screens/AppIcon.h"

#include <QApplication>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QRadialGradient>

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

// Fills the rectangle twice, and the order matters: the first gradient is opaque and covers what
// was there, the second is translucent and blends over it.
void paintBackground(QPainter& painter, const QRectF& rect) {
    QLinearGradient linear(rect.topLeft(), rect.bottomLeft());
    linear.setColorAt(0, top());
    linear.setColorAt(0.5, middle());
    linear.setColorAt(1, bottom());
    painter.fillRect(rect, linear);

    // The radius is fixed and does not grow with the rectangle. The gold has 30 % opacity in the
    // corner, 11 % at 475 points and none from 950 points on, so on a small rectangle the edges
    // cut the glow off before it fades out.
    QRadialGradient glow(rect.topRight(), 950);
    QColor strong = gold(), weak = gold();
    strong.setAlphaF(0.3f);
    weak.setAlphaF(0.11f);
    glow.setColorAt(0, strong);
    glow.setColorAt(0.5, weak);
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(rect, glow);
}

// The focus rule trades padding for border so that the label stays in place: 1 + 7 and 1 + 18
// pixels normally, 2 + 6 and 2 + 17 with focus. Change these numbers together. The "prominent" and
// "destructive" rules match dynamic properties, which Qt reads when it polishes a widget, so a
// property set later shows only after the widget is polished again.
QString controlSheet() {
    // White at a few opacities over the dark glass; the accent is the platform's blue.
    // Qt sizes a button by its own font, so no state may change the weight: a focused
    // button becomes the default, and a bold default ran past its edge.
    return QStringLiteral(R"(
QPushButton {
    color: white;
    background: rgba(255, 255, 255, 26); border: 1px solid rgba(255, 255, 255, 36);
    border-radius: 9px; padding: 7px 18px; min-height: 20px; min-width: 64px;
}
QPushButton:hover { background: rgba(255, 255, 255, 41); }
QPushButton:pressed { background: rgba(255, 255, 255, 56); }
QPushButton:disabled { color: rgba(255, 255, 255, 90); background: rgba(255, 255, 255, 13); }
QPushButton:default, QPushButton[prominent="true"] { background: #0a84ff; border-color: #0a84ff; }
QPushButton[prominent="true"] { font-weight: 600; }
QPushButton:default:hover, QPushButton[prominent="true"]:hover { background: #3d9bff; border-color: #3d9bff; }
QPushButton:default:pressed, QPushButton[prominent="true"]:pressed { background: #0062cc; border-color: #0062cc; }
QPushButton[destructive="true"] { color: #ff453a; }
QPushButton:focus { border: 2px solid #0a84ff; padding: 6px 17px; }
QPushButton:default:focus, QPushButton[prominent="true"]:focus { border-color: #9ccaff; }
QComboBox QAbstractItemView {
    color: white; background: #1e2029; border: 1px solid rgba(255, 255, 255, 31);
    selection-background-color: #0a84ff; selection-color: white; outline: none; padding: 4px;
}
QCheckBox { color: white; spacing: 8px; }
QDialog { background: #16181f; }

QScrollBar:vertical { background: transparent; width: 12px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 12px; margin: 2px; }
QScrollBar::handle { background: rgba(255, 255, 255, 70); border-radius: 4px; }
QScrollBar::handle:vertical { min-height: 32px; }
QScrollBar::handle:horizontal { min-width: 32px; }
QScrollBar::handle:hover { background: rgba(255, 255, 255, 115); }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QToolTip {
    color: white; background: #2a2c35; border: 1px solid rgba(255, 255, 255, 31);
    border-radius: 6px; padding: 4px 8px;
}
)");
}

// Works on the whole application, so it belongs before the first window is shown; the application
// takes ownership of the style object.
void applyDarkScheme(QApplication& application) {
    application.setWindowIcon(AppIcon::icon());
    application.setStyle(new AppControlStyle);
    application.setStyleSheet(controlSheet());
    // The controls' text in the body size of the screens, unless a widget sets its own.
    QFont controls = QApplication::font();
    // Pixels rather than points, so that the text keeps its proportion to the pixel sizes in the
    // style sheet. Only this copy of the font changes, and it is set per class, so other widgets
    // keep the application's default.
    controls.setPixelSize(14);
    for (const char* type : {"QPushButton", "QComboBox", "QCheckBox", "QMenu", "QAbstractItemView", "QToolTip"}) {
        QApplication::setFont(controls, type);
    }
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
    // setColor without a group writes the active, inactive and disabled colours at once. The
    // disabled greys must therefore follow the general colours, or they would be overwritten with
    // white.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 130));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 130));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 130));
    application.setPalette(palette);
}

}  // namespace klt::AppStyle
