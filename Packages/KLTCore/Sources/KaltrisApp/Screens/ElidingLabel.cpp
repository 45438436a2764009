/*
 * Fits a label's full text into the space it has and shows the result, while the full text is kept
 * apart for later fits. A new text, font, elide mode or size leads back to the same fitting step.
 * The size hints are computed from the full text or the ellipsis, not from what is shown, so a
 * shortened label can grow again.
 */
#include "KaltrisApp/Screens/ElidingLabel.h"

#include "KaltrisApp/Screens/TextFit.h"

#include <QFontMetrics>

namespace klt {

ElidingLabel::ElidingLabel(const QString& text, TextStyle::Style style, TextStyle::Tone tone, int maxLines,
                           QWidget* parent)
    : QLabel(parent), maxLines_(maxLines) {
    // Keeps markup in a text from being interpreted; it appears as written.
    setTextFormat(Qt::PlainText);
    QLabel::setFont(TextStyle::font(style));
    TextStyle::setTone(this, tone);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidingLabel::setFullText(const QString& text) {
    fullText_ = text;
    fit();
    updateGeometry();
}

// QLabel's setFont is not virtual: a call through a QLabel pointer would change the font without
// fitting the text again.
void ElidingLabel::setFont(const QFont& font) {
    QLabel::setFont(font);
    fit();
    updateGeometry();
}

QSize ElidingLabel::sizeHint() const {
    QFontMetrics metrics(font());
    QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(fullText_) + margins.left() + margins.right(),
            metrics.lineSpacing() + margins.top() + margins.bottom()};
}

QSize ElidingLabel::minimumSizeHint() const {
    QFontMetrics metrics(font());
    QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(QStringLiteral("…")) + margins.left() + margins.right(),
            metrics.lineSpacing() + margins.top() + margins.bottom()};
}

void ElidingLabel::setElideMode(Qt::TextElideMode mode) {
    elideMode_ = mode;
    fit();
}

int ElidingLabel::heightForWidth(int width) const {
    QMargins margins = contentsMargins();
    QString shown = fittedText(fullText_, font(), width - margins.left() - margins.right(), maxLines_);
    return static_cast<int>(shown.count(QLatin1Char('\n')) + 1) * QFontMetrics(font()).lineSpacing() + margins.top() +
           margins.bottom();
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    sized_ = true;
    fit();
}

void ElidingLabel::fit() {
    if (!sized_) {
        QLabel::setText(fullText_);
        return;
    }
    QRect area = contentsRect();
    // Whole lines that fit, at least one: a height of 50 with a spacing of 20 gives 2, even if 3
    // are allowed.
    int lines = std::max(1, std::min(maxLines_, area.height() / std::max(1, QFontMetrics(font()).lineSpacing())));
    QString shown = lines == 1 && elideMode_ != Qt::ElideRight
                        ? QFontMetrics(font()).elidedText(fullText_, elideMode_, area.width())
                        : fittedText(fullText_, font(), area.width(), lines);
    QLabel::setText(shown);
    // Line breaks become spaces before the comparison, so a text that was merely wrapped gets no
    // tooltip.
    setToolTip(QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' ')) == fullText_ ? QString() : fullText_);
}

}  // namespace klt
