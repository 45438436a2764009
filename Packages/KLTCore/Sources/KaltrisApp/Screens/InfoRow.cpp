/*
 * Lays out a caption, a stretch and a wrapping value label, which setValue() can refill later.
 */
#include "KaltrisApp/Screens/InfoRow.h"

#include "KaltrisApp/Screens/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace klt {

InfoRow::InfoRow(const QString& label, const QString& value, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    QLabel* name = TextStyle::label(label, TextStyle::Callout, TextStyle::Secondary);
    // Fixed at its hint, the caption keeps its width when a long value needs the room.
    name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(name, 0, Qt::AlignTop);
    row->addStretch(1);
    value_ = TextStyle::label(value, TextStyle::Callout);
    value_->setWordWrap(true);
    value_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The same stretch factor as the spacer before it, so both compete equally for spare width.
    row->addWidget(value_, 1);
}

void InfoRow::setValue(const QString& value) {
    value_->setText(value);
}

}  // namespace klt
