/*
 * Draws a round button from its state: hover, press, focus and busy each change what paintEvent
 * shows, and each setter or event handler only stores its value and asks for a repaint. While
 * busy, a timer advances the spinner step.
 */
#include "KaltrisApp/Screens/CircleToolbarButton.h"

#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/Clickable.h"
#include "KaltrisApp/Screens/Spinner.h"

#include <QPainter>
#include <QTimerEvent>

namespace klt {

CircleToolbarButton::CircleToolbarButton(const QString& title, const QString& help, std::function<void()> action,
                                         QWidget* parent)
    : QAbstractButton(parent) {
    setAccessibleName(title);
    setToolTip(help);
    setFixedSize(38, 38);
    setFocusPolicy(Qt::TabFocus);
    clickableInTitlebar(this);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void CircleToolbarButton::setIcon(const QPixmap& icon) {
    icon_ = icon;
    update();
}

void CircleToolbarButton::setBusy(bool busy) {
    // Without this check a second start would overwrite the id of the running timer, which could
    // then no longer be stopped.
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    if (busy_) {
        // Integer division gives 83 ms a step, so twelve steps make one turn in about a second.
        spinnerTimer_ = startTimer(1000 / 12);
    } else {
        killTimer(spinnerTimer_);
        spinnerTimer_ = 0;
    }
    update();
}

bool CircleToolbarButton::hitButton(const QPoint& position) const {
    // Limits clicks to the circle of radius 19 around (19, 19). A press at (2, 2) is off by 17
    // both ways, and 289 + 289 = 578 exceeds 361, so the corner does not react.
    QPointF offset = QPointF(position) - QRectF(rect()).center();
    return offset.x() * offset.x() + offset.y() * offset.y() <= 19.0 * 19.0;
}

void CircleToolbarButton::timerEvent(QTimerEvent* event) {
    if (event->timerId() == spinnerTimer_) {
        spinnerStep_ = (spinnerStep_ + 1) % 12;
        update();
    }
}

void CircleToolbarButton::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void CircleToolbarButton::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void CircleToolbarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Pressed wins over hovered, as a pressed button is usually both.
    double fill = isDown() ? 0.22 : hovered_ ? 0.16 : 0.10;
    painter.setBrush(QColor::fromRgbF(1, 1, 1, fill));
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.18), 1));
    painter.drawEllipse(circle);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(AppStyle::blue(), 2));
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    if (busy_) {
        Spinner::paint(painter, circle.center(), 9, spinnerStep_, Qt::white);
        return;
    }
    // The size in device-independent units keeps a high-resolution icon centred: 36 pixels at
    // ratio 2 count as 18.
    QSizeF iconSize = icon_.deviceIndependentSize();
    painter.drawPixmap(QPointF(circle.center().x() - iconSize.width() / 2, circle.center().y() - iconSize.height() / 2),
                       icon_);
}

}  // namespace klt
