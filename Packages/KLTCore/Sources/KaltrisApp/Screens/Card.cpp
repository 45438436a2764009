/*
 * Stacks a heading row over the given content and paints the rounded panel behind both, since the
 * child widgets draw on top of their parent.
 */
#include "KaltrisApp/Screens/Card.h"

#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/SymbolImage.h"
#include "KaltrisApp/Screens/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace klt {

Card::Card(const QString& title, const QString& symbol, QWidget* content, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    auto* icon = new QLabel;
    icon->setPixmap(symbolImage(symbol, 16, Qt::white));
    heading->addWidget(icon);
    heading->addWidget(TextStyle::label(title, TextStyle::Headline), 1);
    column->addLayout(heading);
    // The layout makes the content a child of the card, which then deletes it.
    column->addWidget(content);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the one-pixel rim within the outermost pixel row, so it is
    // neither clipped nor smeared over two rows.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(shape, AppStyle::card());
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.06f), 1));
    painter.drawPath(shape);
}

}  // namespace klt
