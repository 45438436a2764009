/*
 * Composes a tile from a caption row and a value label, and paints the rounded background beneath
 * them. The constructor fixes caption, symbol and tint; afterwards setValue() replaces only the
 * text of the value label, which keeps its font.
 */
#include "KaltrisApp/Screens/StatTile.h"

#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/SymbolImage.h"
#include "KaltrisApp/Screens/TextStyle.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace klt {

StatTile::StatTile(const QString& title, const QString& value, const QString& symbol, const QColor& tint,
                   QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    auto* caption = new QHBoxLayout;
    caption->setSpacing(4);
    auto* icon = new QLabel;
    icon->setPixmap(symbolImage(symbol, 12, tint));
    caption->addWidget(icon);
    QLabel* name = TextStyle::label(title, TextStyle::Caption);
    // The tint goes into a copy of the label's own palette, so the value label keeps its colour.
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, tint);
    name->setPalette(palette);
    caption->addWidget(name, 1);
    column->addLayout(caption);
    value_ = TextStyle::label(value, TextStyle::Title2);
    // The system's fixed-width font takes over the pixel size of Title2. Equal digit widths keep a
    // changing number from jittering.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPixelSize(TextStyle::font(TextStyle::Title2).pixelSize());
    digits.setWeight(QFont::DemiBold);
    value_->setFont(digits);
    column->addWidget(value_);
    // Lets tiles in a row share the available width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void StatTile::setValue(const QString& value) {
    value_->setText(value);
}

void StatTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Only the rounded shape is filled, so the corners outside it show whatever lies behind the
    // tile.
    shape.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(shape, AppStyle::card());
}

}  // namespace klt
