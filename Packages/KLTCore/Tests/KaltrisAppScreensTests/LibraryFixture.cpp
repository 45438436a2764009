/*
 * Writes a signed catalog into a temporary data root and hands out model services that trust its
 * key, so that a model built from them accepts the given games.
 */
#include "LibraryFixture.h"

#include <QSettings>

namespace klt::test {

LibraryFixture::LibraryFixture(const std::vector<Game>& games) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString((temp_ / "config").string()));
    writeCatalog(dataRoot_, games, key_);
}

AppModel::Services LibraryFixture::services(std::vector<std::string> memoryWarnings) const {
    AppModel::Services services = AppModel::Services::standard();
    // Captured as text, so the lambda does not need the fixture.
    std::string publicKey = publicKeyText(key_);
    services.trustedKeys = [publicKey] { return std::vector<TrustedKey>{TrustedKey("klt-2026-a", publicKey)}; };
    services.memoryCheck = [memoryWarnings] { return SystemCheck::Report{.warnings = memoryWarnings}; };
    return services;
}

}  // namespace klt::test
