#include "KaltrisApp/Screens/LibraryPicker.h"

#include "KLTFoundation/DataRoot.h"
#include "KaltrisApp/Model/AppModel.h"
#include "RuntimeKit/Stores/GameLibraries.h"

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
    QPointer<AppModel> guarded(&model);
    QObject::connect(panel, &QFileDialog::finished, panel, [panel, guarded, done](int result) {
        if (!guarded) {
            return;
        }
        QStringList chosen = panel->selectedFiles();
        if (result != QDialog::Accepted || chosen.isEmpty()) {
            done(std::nullopt);
            return;
        }
        done(add(*guarded, std::filesystem::path(chosen.front().toStdString())));
    });
    panel->open();
    return panel;
}

Result add(AppModel& model, const std::filesystem::path& folder, const Volumes& volumes) {
    try {
        ExternalLibrary library = GameLibraries::add(folder, DataRoot::standard(), false, volumes);
        refreshLibraries(model);
        return {library, {}};
    } catch (const std::exception& error) {
        return {std::nullopt, QString::fromStdString(error.what())};
    }
}

void refreshLibraries(AppModel& model) {
    model.setLibraries(GameLibraries::load(DataRoot::standard()));
    for (GameItem* game : model.games()) {
        if (!GamePhase::isBusy(game->phase())) {
            game->refreshState();
        }
    }
}

}  // namespace klt::LibraryPicker
