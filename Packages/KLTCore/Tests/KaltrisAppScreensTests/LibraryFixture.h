#pragma once

#include "CatalogKit/Ed25519.h"
#include "KaltrisApp/Model/AppModel.h"
#include "LibraryCatalog.h"
#include "Support/TempFolder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace klt::test {

// A data root (KLT_DATA_ROOT while the object lives) with a cached catalog of
// the given games (see writeCatalog). Its services trust the catalog's key
// and report the given memory warnings.
class LibraryFixture {
public:
    using Game = CatalogGame;

    // The user defaults go to the fixture's folder too, until the next fixture.
    explicit LibraryFixture(const std::vector<Game>& games);

    AppModel::Services services(std::vector<std::string> memoryWarnings = {}) const;
    const std::filesystem::path& dataRoot() const { return dataRoot_; }

    static std::string id(std::size_t index) { return catalogGameID(index); }

private:
    TempFolder temp_;
    std::filesystem::path dataRoot_ = temp_ / "data";
    ScopedEnv env_{"KLT_DATA_ROOT", dataRoot_.c_str()};
    Ed25519::PrivateKey key_ = Ed25519::PrivateKey::generate();
};

}  // namespace klt::test
