#include "KaltrisApp/Screens/ConfirmationDialog.h"

#include "KaltrisApp/Screens/AppControlStyle.h"
#include "KaltrisApp/Screens/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace klt {

ConfirmationDialog::ConfirmationDialog(const DialogTexts& texts, std::function<void(const DialogButton&)> chosen,
                                       QWidget* parent)
    : QDialog(parent), texts_(texts), chosen_(std::move(chosen)) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(texts.title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 22);
    column->setSpacing(14);
    // The dialog takes the height its wrapped message needs at the width it gets; a
    // window's own sizing measures a wrapped label at another width and cut it.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addStrut(420 - 28 - 28);
    title_ = TextStyle::label(texts.title, TextStyle::Headline);
    title_->setWordWrap(true);
    column->addWidget(title_);
    message_ = TextStyle::label(texts.message, TextStyle::Callout, TextStyle::Secondary);
    message_->setWordWrap(true);
    message_->setVisible(!texts.message.isEmpty());
    column->addWidget(message_);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    for (const DialogButton& spec : texts.buttons) {
        // "&" would mark a shortcut letter; names from outside show it as written.
        auto* button = new QPushButton(QString(spec.text).replace(QLatin1Char('&'), QStringLiteral("&&")));
        button->setEnabled(spec.enabled);
        button->setAutoDefault(false);
        // An alert's only button is its answer to Return; a choice between several needs a click.
        button->setDefault(texts.buttons.size() == 1);
        if (spec.role == DialogButton::Role::destructive) {
            AppControlStyle::markDestructive(button);
        }
        connect(button, &QPushButton::clicked, this, [this, spec] { choose(spec); });
        row->addWidget(button);
        buttons_.push_back(button);
    }
    column->addSpacing(6);
    column->addLayout(row);
    // The keyboard starts on the harmless choice, not on a destructive one.
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (texts.buttons[i].role == DialogButton::Role::cancel) {
            buttons_[i]->setFocus();
        }
    }
    // Escape, the close button and the window manager reject: the cancel button's meaning.
    connect(this, &QDialog::rejected, this, [this] {
        for (const DialogButton& spec : texts_.buttons) {
            if (spec.role == DialogButton::Role::cancel) {
                choose(spec);
                return;
            }
        }
    });
}

ConfirmationDialog* ConfirmationDialog::present(const DialogTexts& texts,
                                                std::function<void(const DialogButton&)> chosen, QWidget* parent) {
    auto* dialog = new ConfirmationDialog(texts, std::move(chosen), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void ConfirmationDialog::setMessage(const QString& message) {
    texts_.message = message;
    message_->setText(message);
    message_->setVisible(!message.isEmpty());
    adjustSize();
}

QPushButton* ConfirmationDialog::button(const QString& text) const {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (texts_.buttons[i].text == text) {
            return buttons_[i];
        }
    }
    return nullptr;
}

void ConfirmationDialog::choose(const DialogButton& button) {
    if (answered_) {
        return;
    }
    answered_ = true;
    // Closed first, so that whatever the choice starts sees no dialog left.
    done(button.role == DialogButton::Role::cancel ? QDialog::Rejected : QDialog::Accepted);
    if (chosen_) {
        chosen_(button);
    }
}

}  // namespace klt
