/*
 * Holds a push button and a status row in one layout and shows exactly one of them. `setSpec` is
 * the single way to change the look: it stores the spec, switches the visible half and restyles
 * that half. A click reports the action of the spec stored at that moment.
 */
#include "KaltrisApp/Screens/PrimaryButton.h"

#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/Clickable.h"
#include "KaltrisApp/Screens/Spinner.h"
#include "KaltrisApp/Screens/SymbolImage.h"
#include "KaltrisApp/Screens/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace klt {

namespace {

QColor tintColour(PrimaryButtonSpec::Tint tint) {
    switch (tint) {
    case PrimaryButtonSpec::Tint::orange:
        return AppStyle::orange();
    case PrimaryButtonSpec::Tint::blue:
        return AppStyle::blue();
    case PrimaryButtonSpec::Tint::green:
        return AppStyle::green();
    case PrimaryButtonSpec::Tint::none:
        break;
    }
    // The alpha given here does not reach the style sheets, because `rgba` takes only red, green
    // and blue; there an untinted look is white with the caller's alpha.
    return QColor::fromRgbF(1, 1, 1, 0.1f);
}

QString rgba(const QColor& colour, double alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(static_cast<int>(alpha * 255));
}

}  // namespace

PrimaryButton::PrimaryButton(QWidget* parent) : QWidget(parent) {
    auto* stack = new QHBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    button_ = new QPushButton;
    button_->setFont(TextStyle::font(TextStyle::Title2));
    clickable(button_);
    // Reads `spec_` at the click, so this one connection serves every later spec.
    connect(button_, &QPushButton::clicked, this, [this] { emit triggered(spec_.action); });
    stack->addWidget(button_);

    status_ = new QWidget;
    // The style sheet in `setSpec` selects by this name, so its background and radius do not
    // spread to the labels inside.
    status_->setObjectName(QStringLiteral("primaryStatus"));
    // A plain QWidget paints a style sheet background only with this attribute.
    status_->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(status_);
    row->setContentsMargins(22, 12, 22, 12);
    row->setSpacing(12);
    spinner_ = new Spinner(20);
    row->addWidget(spinner_);
    icon_ = new QLabel;
    row->addWidget(icon_);
    text_ = TextStyle::label({}, TextStyle::Title3);
    row->addWidget(text_);
    stack->addWidget(status_);
    // Gives the control a complete look before the first phase is known; the rule turns Unknown
    // into the green "Spielen" button.
    setSpec(primaryButton(GamePhase::Unknown{}));
}

void PrimaryButton::setSpec(const PrimaryButtonSpec& spec) {
    spec_ = spec;
    bool isButton = spec.look == PrimaryButtonSpec::Look::actionButton;
    button_->setVisible(isButton);
    status_->setVisible(!isButton);
    QColor tint = tintColour(spec.tint);
    if (isButton) {
        button_->setText(spec.text);
        button_->setIcon(QIcon(symbolImage(spec.symbol, 20, Qt::white)));
        button_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                              "border-radius: 18px; padding: 8px 22px; font-weight: 600; }"
                                              "QPushButton:hover { background: %2; }")
                                   .arg(rgba(tint, 0.9), rgba(tint, 1.0)));
        // The hidden status row keeps its old contents, which the next status or busy spec
        // overwrites in full.
        return;
    }
    bool busy = spec.look == PrimaryButtonSpec::Look::busyView;
    spinner_->setVisible(busy);
    QPixmap symbol = symbolImage(spec.symbol, 20, Qt::white);
    icon_->setPixmap(symbol);
    // The spinner takes the icon's place while busy; a symbol without an image hides the label, so
    // the row keeps no gap for it.
    icon_->setVisible(!busy && !symbol.isNull());
    text_->setText(spec.text);
    QFont font = TextStyle::font(spec.largeText ? TextStyle::Title2 : TextStyle::Title3);
    font.setWeight(busy ? QFont::Normal : QFont::DemiBold);
    text_->setFont(font);
    // The busy view ignores the spec's tint and uses a faint white; a status label uses its tint
    // at 0.4, an alpha of 102.
    status_->setStyleSheet(QStringLiteral("#primaryStatus { background: %1; border-radius: 22px; }")
                               .arg(busy ? rgba(QColor(Qt::white), 0.08) : rgba(tint, 0.4)));
}

}  // namespace klt
