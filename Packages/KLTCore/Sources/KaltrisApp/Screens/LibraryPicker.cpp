/*
 * Asks for a folder in Qt's own dialog and has the model register it, with the outcome coming back
 * through `done`. `choose` ends in `add`, so a picked folder and one passed directly share the
 * same registration and the same Result form.
 */
#include "KaltrisApp/Screens/LibraryPicker.h"

#include "KaltrisApp/Model/AppModel.h"

#include <QFileDialog>
#include <QPointer>

namespace klt::LibraryPicker {

QFileDialog* choose(AppModel& model, QWidget* parent, std::function<void(std::optional<Result>)> done) {
    auto* panel = new QFileDialog(parent, QStringLiteral("SSD (oder einen Ordner darauf) wählen – dort entsteht der "
                                                         "Ordner „Kaltris“."));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setDirectory(QStringLiteral("/media"));
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Als Speicherort verwenden"));
    // The dialog can outlive the model, so the model is looked up again through this pointer once
    // the dialog finishes.
    QPointer<AppModel> guarded(&model);
    QObject::connect(panel, &QFileDialog::finished, panel, [panel, guarded, done](int result) {
        if (!guarded) {
            return;
        }
        QStringList chosen = panel->selectedFiles();
        // An accepted dialog without a selection counts as cancelled; `front()` below needs at
        // least one entry.
        if (result != QDialog::Accepted || chosen.isEmpty()) {
            done(std::nullopt);
            return;
        }
        add(*guarded, std::filesystem::path(chosen.front().toStdString()),
            [done](Result outcome) { done(std::move(outcome)); });
    });
    panel->open();
    return panel;
}

void add(AppModel& model, const std::filesystem::path& folder, std::function<void(Result)> done,
         const Volumes& volumes) {
    model.addLibrary(
        folder,
        [done = std::move(done)](const AppModel::LibraryChange& change) {
            // A change without an error becomes an empty `error` string, so callers need no second
            // optional.
            done({change.library, change.error ? QString::fromStdString(*change.error) : QString()});
        },
        volumes);
}

}  // namespace klt::LibraryPicker
