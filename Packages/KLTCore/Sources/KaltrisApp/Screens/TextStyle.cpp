/*
 * Turns a style into a font through a small table and a tone into a palette colour; a label is
 * built from both, and its parent, if given, owns it.
 */
#include "KaltrisApp/Screens/TextStyle.h"

#include <QLabel>
#include <QPalette>

namespace klt::TextStyle {

QFont font(Style style) {
    struct Look {
        int pixels;
        QFont::Weight weight;
    };
    // Indexed by Style, so the rows must keep the enumerators' order: Headline has value 3 and
    // gets 15 pixels in demi-bold.
    static constexpr Look looks[] = {
        {34, QFont::Bold},   {20, QFont::Normal}, {17, QFont::Normal}, {15, QFont::DemiBold},
        {14, QFont::Normal}, {14, QFont::Normal}, {13, QFont::Normal}, {12, QFont::Normal},
    };
    QFont result;
    result.setPixelSize(looks[style].pixels);
    result.setWeight(looks[style].weight);
    return result;
}

void setTone(QWidget* widget, Tone tone) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, tone == Primary ? QColor(Qt::white) : QColor::fromRgbF(1, 1, 1, 0.55f));
    widget->setPalette(palette);
}

QLabel* label(const QString& text, Style style, Tone tone, QWidget* parent) {
    auto* result = new QLabel(parent);
    // Set before the text, so that markup in it is never interpreted.
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    result->setFont(font(style));
    setTone(result, tone);
    return result;
}

}  // namespace klt::TextStyle
