/*
 * Builds a row of icon and headline once and refills the column of labels under the headline
 * whenever the warnings change. The list also decides the visibility, and the rounded background
 * is painted by hand beneath the child widgets.
 */
#include "KaltrisApp/Screens/MemoryBanner.h"

#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/SymbolImage.h"
#include "KaltrisApp/Screens/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace klt {

MemoryBanner::MemoryBanner(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    auto* chip = new QLabel;
    chip->setPixmap(symbolImage(QStringLiteral("memorychip"), 24, AppStyle::orange()));
    row->addWidget(chip, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(TextStyle::label(QStringLiteral("Wenig freier Speicher – Ruckler möglich"), TextStyle::Headline));
    lines_ = new QVBoxLayout;
    lines_->setSpacing(4);
    column->addLayout(lines_);
    row->addLayout(column, 1);
    // Matches the empty list the banner starts with: a first `setWarnings` with no warnings
    // returns early and never reaches its own `setVisible`.
    setVisible(false);
}

void MemoryBanner::setWarnings(const QStringList& warnings) {
    if (warnings == warnings_) {
        return;
    }
    warnings_ = warnings;
    // Taking item 0 moves the others down, so the loop runs until the layout is empty. A layout
    // item does not own its widget, so both are deleted.
    while (QLayoutItem* item = lines_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& warning : warnings_) {
        QLabel* line = TextStyle::label(warning, TextStyle::Callout, TextStyle::Secondary);
        line->setWordWrap(true);
        lines_->addWidget(line);
    }
    setVisible(!warnings_.isEmpty());
}

void MemoryBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = AppStyle::orange();
    // Only the fill is made translucent, at 12 % opacity; the icon keeps the full orange.
    fill.setAlphaF(0.12f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, fill);
}

}  // namespace klt
