/*
 * Builds the list of storage locations and keeps it in step with the AppModel. The constructor
 * sets up a fixed frame of heading, rows container and footer, and rebuild() fills only the
 * container. Both model signals and each show event lead to rebuild(), which throws the old rows
 * away, makes new ones from the model's current state and ends in fitHeight(). The button handlers
 * only pass the wish on to the model or the LibraryPicker and never touch the rows themselves.
 */
#include "KaltrisApp/Screens/SettingsView.h"

#include "KLTFoundation/DataRoot.h"
#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Screens/AppControlStyle.h"
#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/Clickable.h"
#include "KaltrisApp/Screens/ConfirmationDialog.h"
#include "KaltrisApp/Screens/ElidingLabel.h"
#include "KaltrisApp/Screens/LibraryPicker.h"
#include "KaltrisApp/Screens/StorageLocationTexts.h"
#include "KaltrisApp/Screens/SymbolImage.h"
#include "KaltrisApp/Screens/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace klt {

namespace {

// Lays out one location: symbol, name over path, status, button. Everything is created without a
// parent and gets one through the layouts, so the row owns status and remove too and takes them
// along when it is deleted. An empty path leaves out the second line, and a null remove leaves out
// the button, as for the internal disk.
QWidget* placeRow(const QString& symbol, const QString& name, const QString& path, QLabel* status,
                  QPushButton* remove) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(symbolImage(symbol, 18, Qt::white));
    line->addWidget(icon, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(new ElidingLabel(name, TextStyle::Body));
    if (!path.isEmpty()) {
        auto* pathLabel = new ElidingLabel(path, TextStyle::Caption, TextStyle::Secondary);
        // Eliding in the middle keeps both the start of the path and its last folder readable
        // within the 300 pixels.
        pathLabel->setElideMode(Qt::ElideMiddle);
        pathLabel->setMaximumWidth(300);
        names->addWidget(pathLabel);
    }
    // The names take all the spare width, which pushes status and button to the right edge.
    line->addLayout(names, 1);
    line->addWidget(status, 0, Qt::AlignTop);
    if (remove) {
        line->addWidget(remove, 0, Qt::AlignTop);
    }
    return row;
}

}  // namespace

SettingsView::SettingsView(AppModel& model, QWidget* parent) : QWidget(parent), model_(&model) {
    setFixedWidth(580);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    column->addWidget(TextStyle::label(QStringLiteral("Speicherorte für Spieldateien"), TextStyle::Headline));
    rows_ = new QWidget;
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(2);
    column->addWidget(rows_);
    QLabel* footer = TextStyle::label(StorageLocationTexts::footer(), TextStyle::Caption, TextStyle::Secondary);
    footer->setWordWrap(true);
    column->addWidget(footer);
    column->addStretch(1);
    // Either change replaces all rows; there is no partial update.
    connect(&model, &AppModel::librariesChanged, this, &SettingsView::rebuild);
    connect(&model, &AppModel::freeSpaceChanged, this, &SettingsView::rebuild);
    rebuild();
}

ConfirmationDialog* SettingsView::alert() const {
    return alert_.data();
}

void SettingsView::rebuild() {
    // Later, not now: a row's own button may be what asked for the rebuild.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            // deleteLater() acts only once control is back in the event loop, so the row is hidden
            // first and does not stay on screen beside its replacement.
            row->hide();
            row->deleteLater();
        }
        // takeAt() hands the layout item to the caller. Deleting it frees only the item, not the
        // widget it held.
        delete item;
    }
    // These buttons belong to rows that are about to be deleted, so the pointers are dropped
    // before they can dangle.
    remove_.clear();
    add_ = nullptr;
    // The guarded pointer turns null when the model is destroyed; the list then stays empty.
    if (!model_) {
        return;
    }
    QLabel* internalFree =
        TextStyle::label(StorageLocationTexts::freeValue(model_->freeSpace(DataRoot::standard().url())),
                         TextStyle::Body, TextStyle::Secondary);
    rowsLayout_->addWidget(
        placeRow(QStringLiteral("internaldrive"), QStringLiteral("Computer (intern)"), {}, internalFree, nullptr));
    for (const ExternalLibrary& library : model_->libraries()) {
        bool available = model_->isAvailable(library);
        // Free space is asked for only while the library is available. Otherwise nullopt goes in,
        // and libraryStatus() does not read it in that case.
        StorageLocationTexts::Status status =
            StorageLocationTexts::libraryStatus(available, available ? model_->freeSpace(library.path) : std::nullopt);
        QLabel* statusLabel = TextStyle::label(status.text, TextStyle::Body, TextStyle::Secondary);
        if (status.orange) {
            QPalette palette = statusLabel->palette();
            palette.setColor(QPalette::WindowText, AppStyle::orange());
            statusLabel->setPalette(palette);
        }
        auto* remove = new QPushButton(QStringLiteral("Entfernen"));
        AppControlStyle::markDestructive(remove);
        clickable(remove);
        // The handler keeps its own copy of the id, since the loop's library reference must not be
        // used after rebuild() has returned.
        connect(remove, &QPushButton::clicked, this, [this, id = library.id] { removeLibrary(id); });
        remove_.append(remove);
        rowsLayout_->addWidget(placeRow(StorageLocationTexts::librarySymbol(available),
                                        QString::fromStdString(library.name), QString::fromStdString(library.path),
                                        statusLabel, remove));
    }
    // The add button appears only with no library registered, which keeps the list at one external
    // location as far as this view is concerned.
    if (model_->libraries().empty()) {
        add_ = new QPushButton(QStringLiteral("Externen Speicherort hinzufügen …"));
        clickable(add_);
        connect(add_, &QPushButton::clicked, this, &SettingsView::chooseFolder);
        rowsLayout_->addWidget(add_, 0, Qt::AlignLeft);
    }
    fitHeight();
}

void SettingsView::fitHeight() {
    // The window is as tall as its rows, after every change of them. New rows
    // would show only later, and a hidden row takes no room yet.
    for (int index = 0; isVisible() && index < rowsLayout_->count(); ++index) {
        if (QWidget* row = rowsLayout_->itemAt(index)->widget()) {
            row->show();
        }
    }
    // Drops the cached sizes so that the next lines measure the new rows. The word-wrapped footer
    // makes the height depend on the width, hence the height-for-width branch with the fixed 580
    // pixels.
    QLayout* column = layout();
    column->invalidate();
    setFixedHeight(column->hasHeightForWidth() ? column->totalHeightForWidth(width())
                                               : column->totalSizeHint().height());
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (model_) {
        model_->refreshLibraries();
    }
    // Runs whether or not the refresh reported a change. The widget counts as visible by now, so
    // fitHeight() can show and measure the rows, which it could not do during the constructor's
    // rebuild.
    rebuild();
}

void SettingsView::chooseFolder() {
    if (!model_) {
        return;
    }
    // Lets the callback notice that the view has been deleted in the meantime.
    QPointer<SettingsView> self(this);
    LibraryPicker::choose(*model_, this, [self](std::optional<LibraryPicker::Result> result) {
        // An empty result shows nothing, and neither does one that holds a library. Only a result
        // without a library has an error to present.
        if (self && result && !result->library) {
            self->showError(result->error);
        }
    });
}

void SettingsView::removeLibrary(const std::string& id) {
    if (!model_) {
        return;
    }
    // A failure is not shown: the list is read back from disk, so the row stays.
    model_->removeLibrary(id);
}

void SettingsView::showError(const QString& message) {
    // alert_ is a guarded pointer, so alert() returns null again once the dialog has been deleted.
    alert_ = ConfirmationDialog::present(DetailDialogs::libraryError(message), {}, this);
}

}  // namespace klt
