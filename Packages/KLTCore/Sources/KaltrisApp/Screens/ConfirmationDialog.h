#pragma once

#include "KaltrisApp/Screens/DetailDialogs.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace klt {

// A confirmation dialog or alert of the game page, shown window-modally
// without a nested event loop, so that nothing the main loop does meanwhile
// (a catalog reload, a finished action) runs under a waiting call. Title and
// message are plain text. `chosen` gets the pressed button once; closing the
// dialog any other way counts as its cancel button.
class ConfirmationDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmationDialog(const DialogTexts& texts, std::function<void(const DialogButton&)> chosen, QWidget* parent);

    // Creates the dialog as a child of `parent` and opens it.
    static ConfirmationDialog* present(const DialogTexts& texts, std::function<void(const DialogButton&)> chosen,
                                       QWidget* parent);

    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    const std::vector<QPushButton*>& buttons() const { return buttons_; }
    // The button made for the dialog button with this text, or null.
    QPushButton* button(const QString& text) const;
    // A message that changed while the dialog is open; the dialog grows or shrinks to it.
    void setMessage(const QString& message);

private:
    void choose(const DialogButton& button);

    DialogTexts texts_;
    std::function<void(const DialogButton&)> chosen_;
    bool answered_ = false;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    std::vector<QPushButton*> buttons_;
};

}  // namespace klt
