/*
 * Shows a StatusBadgeLook as a capsule that sizes itself to its text. setLook() stores the look
 * and resizes the widget, and paintEvent() draws with the same font and spacing constants that
 * sizeHint() measured with, so the two must change together.
 */
#include "KaltrisApp/Screens/StatusBadge.h"

#include "KaltrisApp/Screens/SymbolImage.h"
#include "KaltrisApp/Screens/TextStyle.h"

#include <QPainter>

namespace klt {

namespace {

constexpr int iconSize = 12;
constexpr int iconGap = 4;

QFont badgeFont() {
    QFont font = TextStyle::font(TextStyle::Caption);
    font.setWeight(QFont::DemiBold);
    return font;
}

}  // namespace

StatusBadge::StatusBadge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StatusBadge::setLook(const StatusBadgeLook& look) {
    // An equal look costs neither a resize nor a repaint.
    if (look == look_) {
        return;
    }
    look_ = look;
    setAccessibleName(look_.text);
    // Resizes directly, for use without a layout; updateGeometry() then tells a layout, if there
    // is one.
    resize(sizeHint());
    updateGeometry();
    update();
}

QSize StatusBadge::sizeHint() const {
    QFontMetrics metrics(badgeFont());
    int textWidth = metrics.horizontalAdvance(look_.text);
    // A text 40 pixels wide gives 10 + 12 + 4 + 40 + 10 = 76 pixels.
    return {10 + iconSize + iconGap + textWidth + 10, 5 + std::max(iconSize, metrics.height()) + 5};
}

void StatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = look_.colour;
    fill.setAlphaF(0.85f);
    painter.setBrush(fill);
    painter.setPen(Qt::NoPen);
    // Half the height as radius makes the ends full semicircles.
    double radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.drawPixmap(10, (height() - iconSize) / 2, symbolImage(look_.symbol, iconSize, Qt::white));
    painter.setFont(badgeFont());
    painter.setPen(Qt::white);
    painter.drawText(QRect(10 + iconSize + iconGap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     look_.text);
}

}  // namespace klt
