/*
 * Builds a model that works on a temporary folder instead of the user's data. The data root
 * variable and the settings path are set before the model exists, so that it starts on them. Game
 * items are made from recipe text and kept here, while library records go through the file and are
 * loaded back into the model.
 */
#include "ScreenFixture.h"

#include "KLTFoundation/JSONCoding.h"
#include "RuntimeKit/Stores/GameLibraries.h"

namespace klt::test {

ScreenFixture::ScreenFixture() : dataRoot("KLT_DATA_ROOT", (folder / "Kaltris").c_str()) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString((folder / "conf").string()));
    QSettings("Kaltris", "Kaltris")
        .setValue("catalogURL", QString::fromStdString("file://" + (folder / "none").string()));
    AppModel::Services services = AppModel::Services::standard();
    services.memoryCheck = [] { return SystemCheck::Report{}; };
    services.trustedKeys = [] { return std::vector<TrustedKey>{}; };
    model = std::make_unique<AppModel>(services);
}

ScreenFixture::~ScreenFixture() {
    // The items hold a plain pointer to the model, so they go first.
    games_.clear();
    model.reset();
}

GameItem& ScreenFixture::game(const std::string& recipeJSON) {
    games_.push_back(std::make_unique<GameItem>(JSONCoding::decode<Recipe>(recipeJSON), std::nullopt, model.get()));
    return *games_.back();
}

ExternalLibrary ScreenFixture::registerLibrary(const std::string& name, const std::filesystem::path& path) {
    ExternalLibrary library{"ext-12345678", name, path.string(), std::nullopt, "d"};
    GameLibraries::save({library}, DataRoot::standard());
    model->setLibraries(GameLibraries::load(DataRoot::standard()));
    return library;
}

}  // namespace klt::test
