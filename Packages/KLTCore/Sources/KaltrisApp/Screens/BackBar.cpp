/*
 * Paints a strip whose opacity follows setFill, which also decides whether the bar is visible and
 * whether it takes clicks.
 */
#include "KaltrisApp/Screens/BackBar.h"

#include "KaltrisApp/Screens/AppStyle.h"

#include <QPainter>

#include <algorithm>

namespace klt {

BackBar::BackBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void BackBar::setFill(double amount) {
    // Clamping comes before the comparison, so 1.3 followed by 1.7 counts as no change and causes
    // no repaint.
    amount = std::clamp(amount, 0.0, 1.0);
    if (amount == fill_) {
        return;
    }
    fill_ = amount;
    // Once it hides the page, clicks there are the bar's, not the hidden page's.
    setAttribute(Qt::WA_TransparentForMouseEvents, fill_ < 1);
    setVisible(fill_ > 0);
    update();
}

void BackBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor colour = AppStyle::top();
    colour.setAlphaF(static_cast<float>(fill_));
    painter.fillRect(rect(), colour);
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgbF(1, 1, 1, static_cast<float>(0.06 * fill_)));
}

}  // namespace klt
