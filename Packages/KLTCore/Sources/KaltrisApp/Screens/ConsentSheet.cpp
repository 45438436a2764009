/*
 * Builds the licence dialog and passes each button press to the answer callback, while the dialog
 * itself stays open. Three overrides keep it there: keyPressEvent swallows Return, Enter and
 * Escape, reject() does nothing, and closeEvent refuses until finished_ is set. finish() sets that
 * flag and is the way out.
 */
#include "KaltrisApp/Screens/ConsentSheet.h"

#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/Clickable.h"
#include "KaltrisApp/Screens/SymbolImage.h"
#include "KaltrisApp/Screens/TextStyle.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace klt {

namespace {

QWidget* titleRow(const QString& componentID) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* icon = new QLabel;
    icon->setPixmap(symbolImage(QStringLiteral("doc.text.magnifyingglass"), 22, Qt::white));
    layout->addWidget(icon);
    QFont font = TextStyle::font(TextStyle::Title2);
    font.setWeight(QFont::DemiBold);
    QLabel* title = TextStyle::label(QObject::tr("Lizenz bestätigen: %1").arg(componentID), TextStyle::Title2);
    title->setFont(font);
    layout->addWidget(title, 1);
    return row;
}

// The text goes in as plain text, so markup in a licence shows as written.
QPlainTextEdit* licenseBox(const QString& text) {
    auto* box = new QPlainTextEdit;
    box->setPlainText(text);
    box->setReadOnly(true);
    // Follows setReadOnly, which sets these flags itself and would otherwise replace the keyboard
    // selection.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box->setMinimumHeight(300);
    box->setFont(TextStyle::font(TextStyle::Callout));
    box->setFrameShape(QFrame::NoFrame);
    box->document()->setDocumentMargin(12);
    box->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgba(0, 0, 0, 77); border-radius: 10px; }"));
    return box;
}

}  // namespace

// The answer callback must not be empty, as the buttons call it unchecked. Because a press does
// not close the sheet, it can be called again until finish() runs.
ConsentSheet::ConsentSheet(const QString& componentID, const QString& componentLicense, const QString& licenseText,
                           std::function<void(bool)> answer, QWidget* parent)
    : QDialog(parent), answer_(std::move(answer)) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Lizenz bestätigen: %1").arg(componentID));
    setFixedSize(680, 560);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(16);
    column->addWidget(titleRow(componentID));
    QLabel* license = TextStyle::label(componentLicense, TextStyle::Body, TextStyle::Secondary);
    license->setWordWrap(true);
    column->addWidget(license);
    QPlainTextEdit* box = licenseBox(licenseText);
    // The box takes the height left over. Of 560 pixels, margins use 56 and the three gaps 48, so
    // 456 remain; with at least 300 for the box, the title, licence line and buttons share at most
    // 156.
    column->addWidget(box, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    decline_ = new QPushButton(tr("Ablehnen"));
    agree_ = new QPushButton(tr("Zustimmen und laden"));
    for (QPushButton* button : {decline_, agree_}) {
        // Neither is a default button: Return presses nothing.
        button->setAutoDefault(false);
        button->setDefault(false);
        // A mouse press leaves the keyboard focus in the licence text.
        button->setFocusPolicy(Qt::TabFocus);
        clickable(button);
        buttons->addWidget(button);
    }
    // The prominent button, in the accent colour of the app's style sheet.
    agree_->setProperty("prominent", true);
    column->addLayout(buttons);
    connect(decline_, &QPushButton::clicked, this, [this] { answer_(false); });
    connect(agree_, &QPushButton::clicked, this, [this] { answer_(true); });
    // The arrow keys scroll the licence at once, and no button starts with the focus.
    box->setFocus();
}

void ConsentSheet::finish() {
    // Set before done(), so that closeEvent lets any close from here on through. The result is
    // Accepted after a refusal too; the answer itself travels only through the callback.
    finished_ = true;
    done(QDialog::Accepted);
}

void ConsentSheet::keyPressEvent(QKeyEvent* event) {
    // QDialog would take Return for its default button and Escape for reject.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void ConsentSheet::closeEvent(QCloseEvent* event) {
    if (finished_) {
        QDialog::closeEvent(event);
    } else {
        event->ignore();
    }
}

}  // namespace klt
