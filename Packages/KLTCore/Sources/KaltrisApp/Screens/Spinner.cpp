/*
 * Draws a ring of fading spokes and advances it by a timer that runs only between show and hide
 * events. Each tick moves step_ on by one and asks for a repaint, and paintEvent() hands step_ to
 * the static paint().
 */
#include "KaltrisApp/Screens/Spinner.h"

#include <QPainter>
#include <QTimerEvent>

namespace klt {

namespace {

constexpr int spokes = 12;
// Integer division gives 83 ms, so a full turn takes 996 ms.
constexpr int stepMilliseconds = 1000 / spokes;

}  // namespace

Spinner::Spinner(int diameter, QWidget* parent) : QWidget(parent) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Spinner::paint(QPainter& painter, const QPointF& centre, double radius, int step, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre);
    double width = std::max(1.5, radius / 4.5);
    for (int spoke = 0; spoke < spokes; ++spoke) {
        // Steps since this spoke was the brightest. At step 0, spoke 0 has age 0 and full alpha,
        // spoke 11 has age 1 and 0.93 of it, and spoke 1 has age 11 and 0.23.
        int age = (step - spoke + spokes) % spokes;
        QColor shade = colour;
        shade.setAlphaF(colour.alphaF() * static_cast<float>(1.0 - age * 0.07));
        painter.setPen(QPen(shade, width, Qt::SolidLine, Qt::RoundCap));
        // The round cap adds half the pen width, so the line ends that much earlier and its tip
        // just reaches the radius.
        painter.drawLine(QPointF(0, -radius * 0.5), QPointF(0, -radius + width / 2));
        painter.rotate(360.0 / spokes);
    }
    painter.restore();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()).center(), std::min(width(), height()) / 2.0, step_, Qt::white);
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Zero means no timer, so a repeated show event does not start a second one.
    if (!timer_) {
        timer_ = startTimer(stepMilliseconds);
    }
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (timer_) {
        killTimer(timer_);
        timer_ = 0;
    }
}

void Spinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_) {
        step_ = (step_ + 1) % spokes;
        update();
    }
}

}  // namespace klt
