/*
 * Paints a loaded image in a rounded frame, with a dark gradient and a title standing in until it
 * arrives. `setSource` only records the source; the first paint after it starts the load, so a
 * widget that is never painted requests nothing. The answer starts a fade, whose steps repaint the
 * image with growing opacity over the placeholder.
 */
#include "KaltrisApp/Screens/RemoteImage.h"

#include "KaltrisApp/Screens/CoverLoader.h"
#include "KaltrisApp/Screens/CoverSource.h"
#include "KaltrisApp/Screens/TextFit.h"
#include "KaltrisApp/Screens/TextStyle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace klt {

RemoteImage::RemoteImage(QWidget* parent) : QWidget(parent), fade_(new QVariantAnimation(this)) {
    fade_->setDuration(250);
    fade_->setEasingCurve(QEasingCurve::InQuad);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void RemoteImage::setSource(const std::optional<QString>& source, const QString& placeholderTitle) {
    placeholderTitle_ = placeholderTitle;
    // Setting the same source again keeps the image and the request state and changes only the
    // title. This is also the only place that clears `requested_`, so a failed load is not tried
    // again until the source differs.
    if (source != source_) {
        source_ = source;
        image_ = {};
        requested_ = false;
    }
    update();
}

void RemoteImage::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

void RemoteImage::setBorder(const QColor& colour) {
    border_ = colour;
    update();
}

void RemoteImage::requestImage() {
    // Set before the URL is checked, so that a source without a usable one is not looked up again
    // at each paint.
    requested_ = true;
    std::optional<QUrl> url = coverSource(source_);
    if (!url) {
        return;
    }
    std::optional<QString> asked = source_;
    CoverLoader::instance()->load(*url, this, [this, asked](const QImage& image) {
        // If the source changed from A to B meanwhile, A's late answer is dropped here. A null
        // image leaves the placeholder in place.
        if (asked != source_ || image.isNull()) {
            return;
        }
        image_ = image;
        fade_->start();
        update();
    });
}

QString RemoteImage::placeholderText(const QString& title, const QFont& font, const QSize& area) {
    // Counts whole lines, but at least one: with a line spacing of 30, a height of 100 gives 3,
    // while 20, or the negative height left by the margins in a very low widget, gives 1.
    int lines = std::max(1, area.height() / QFontMetrics(font).lineSpacing());
    return fittedText(title, font, area.width(), lines);
}

void RemoteImage::paintPlaceholder(QPainter& painter) {
    QLinearGradient shade(rect().topLeft(), rect().bottomRight());
    shade.setColorAt(0, QColor::fromRgbF(0.18f, 0.18f, 0.18f));
    shade.setColorAt(1, QColor::fromRgbF(0.08f, 0.08f, 0.08f));
    painter.fillRect(rect(), shade);
    QFont font = TextStyle::font(TextStyle::Title2);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.6f));
    // Clear of the status badge at the top, and centred.
    QRect area = rect().adjusted(8, 36, -8, -36);
    painter.drawText(area, Qt::AlignCenter, placeholderText(placeholderTitle_, font, area.size()));
}

void RemoteImage::paintEvent(QPaintEvent*) {
    if (!requested_) {
        requestImage();
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    painter.setClipPath(shape);
    // The image's opacity: 0 without an image, the animation's value during the fade, then 1. The
    // image is tested first, so a fade still running after a source change draws nothing.
    double shown = image_.isNull()                                 ? 0
                   : fade_->state() == QAbstractAnimation::Running ? fade_->currentValue().toDouble()
                                                                   : 1.0;
    if (shown < 1) {
        paintPlaceholder(painter);
    }
    if (shown > 0) {
        // Fill the frame keeping the aspect ratio; the overflow is clipped.
        QSizeF scaled = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        // Centres the enlarged image, which may start outside the frame: a 400 × 400 image in a
        // 300 × 200 frame becomes 300 × 300 at y = -50, losing 50 pixels at the top and bottom.
        QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.setOpacity(shown);
        painter.drawImage(target, image_);
        painter.setOpacity(1);
    }
    // The border is drawn without the clip, which would otherwise cut into its smoothed outer
    // edge.
    painter.setClipping(false);
    if (border_.alpha() > 0) {
        painter.setPen(QPen(border_, 1));
        painter.setBrush(Qt::NoBrush);
        // A pen of width 1 lies half on each side of its path, so the inset of 0.5 keeps the whole
        // line inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius_, cornerRadius_);
    }
}

}  // namespace klt
