/*
 * Works out which engines and components a recipe still needs, and installs them from catalog
 * archives. An engine counts as installed when its "bin/wine" is executable, a component when its
 * "component.json" exists, so both must appear only with a complete folder. Engines are checked
 * while unpacking; components pass through a staging folder, where consent is asked and the
 * manifest written before the swap.
 */
#include "RuntimeKit/Provisioning/Installer.h"

#include "Platform/Files.h"
#include "Platform/FolderSwap.h"
#include "Platform/PathResolution.h"
#include "RuntimeKit/Provisioning/Artifacts.h"
#include "RuntimeKit/Provisioning/ComponentManifest.h"

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

namespace klt::Installer {

namespace {

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

ComponentManifest manifest(const ComponentEntry& entry) {
    ComponentManifest manifest{.id = entry.id, .version = entry.version, .license = entry.license};
    // Keeps the catalog's order, since overlay rules are applied in sequence.
    for (const ComponentEntry::OverlaySpec& spec : entry.overlay)
        manifest.overlay.push_back({spec.from, spec.to});
    manifest.env = entry.env;
    return manifest;
}

// The licence file inside the staging folder; one that leaves it, also
// through a symbolic link of the archive, is refused.
std::optional<fs::path> licenseFile(const ComponentEntry& entry, const fs::path& staging) {
    if (!entry.licenseFile)
        return std::nullopt;
    fs::path file = staging / *entry.licenseFile;
    // Both sides are resolved: if the data root itself is reached through a link, comparing a
    // resolved path with an unresolved one would refuse a proper file.
    if (!PathResolution::isWithin(PathResolution::resolved(file), PathResolution::resolved(staging)))
        throw InstallError("Lizenzdatei " + *entry.licenseFile + " von " + entry.ref() +
                           " liegt außerhalb der Komponente");
    return file;
}

// Asks for consent; without it the staging folder goes and nothing is installed.
void requireConsent(const ComponentEntry& component, const fs::path& staging, const Consent& consent) {
    // The licence path is worked out inside the try, so a refused licence file clears the staging
    // folder just as an exception from the consent callback does.
    try {
        if (consent(component, licenseFile(component, staging)))
            return;
    } catch (...) {
        removeQuietly(staging);
        throw;
    }
    removeQuietly(staging);
    throw InstallError("Lizenz für " + component.id + " nicht bestätigt");
}

}  // namespace

// References that the index does not list are left out without an error; requireListed is the
// function that reports them. Results follow index order.
Missing missing(const Recipe& recipe, const CatalogIndex& index, const DataRoot& dataRoot) {
    Missing result;
    for (const EngineEntry& engine : index.engines)
        if (engine.ref() == recipe.engine && !Files::isExecutableFile(dataRoot.engines() / engine.ref() / "bin/wine"))
            result.engines.push_back(engine);

    // A set, so a component used by several graphics profiles is returned once.
    std::set<std::string> needed;
    for (const Recipe::GraphicsProfile& profile : recipe.graphicsProfiles)
        needed.insert(profile.components.begin(), profile.components.end());
    for (const ComponentEntry& component : index.components)
        if (needed.count(component.ref()) && !Files::exists(dataRoot.components() / component.ref() / "component.json"))
            result.components.push_back(component);
    return result;
}

// Being installed is enough: an engine or component that has left the catalog does not stop a
// recipe as long as its files are on disk.
void requireListed(const Recipe& recipe, const CatalogIndex& index, const DataRoot& dataRoot) {
    if (std::ranges::none_of(index.engines, [&](const EngineEntry& e) { return e.ref() == recipe.engine; }) &&
        !Files::isExecutableFile(dataRoot.engines() / recipe.engine / "bin/wine"))
        throw InstallError("Engine " + recipe.engine + " für " + recipe.title + " fehlt im Katalog");
    for (const Recipe::GraphicsProfile& profile : recipe.graphicsProfiles)
        for (const std::string& ref : profile.components)
            if (std::ranges::none_of(index.components, [&](const ComponentEntry& c) { return c.ref() == ref; }) &&
                !Files::exists(dataRoot.components() / ref / "component.json"))
                throw InstallError("Komponente " + ref + " für " + recipe.title + " fehlt im Katalog");
}

void installEngine(const EngineEntry& engine, const std::string& base, const DataRoot& dataRoot, const LogSink& log,
                   std::stop_token stop) {
    fs::path archive = Artifacts::download(engine.artifact, base, dataRoot.downloads(), log, stop);
    log("Entpacke Engine " + engine.ref() + " …");
    Files::createDirectories(dataRoot.engines());
    fs::path folder = dataRoot.engines() / engine.ref();
    // Checked before the swap, so an incomplete engine leaves nothing behind.
    Artifacts::extractAAR(archive, folder, stop, [&](const fs::path& unpacked) {
        if (!Files::isExecutableFile(unpacked / "bin/wine"))
            throw InstallError("Engine " + engine.ref() + " ist unvollständig");
    });
}

// Runs download, staging, consent, manifest and swap in that order. Until the swap, missing() goes
// on judging the component by its final folder, so a refusal or failed unpack does not make it
// look installed.
void installComponent(const ComponentEntry& component, const std::string& base, const DataRoot& dataRoot,
                      const Consent& consent, const LogSink& log, std::stop_token stop) {
    // Tested before anything is downloaded or created.
    if (!component.artifact)
        throw InstallError(component.ref() + ": keine Bezugsquelle im Katalog");
    fs::path archive = Artifacts::download(*component.artifact, base, dataRoot.downloads(), log, stop);
    Files::createDirectories(dataRoot.components());
    log("Entpacke " + component.id + " …");

    // Lies beside the final folder, so the swap stays within one directory. The name is fixed for
    // each reference, so a leftover of an interrupted run is replaced by the next unpack; do not
    // install the same reference twice at once.
    fs::path staging = dataRoot.components() / (".staging-" + component.ref());
    // Only this format honours the subpath, and an absent one means the whole archive. For other
    // formats the archive is unpacked whole.
    if (component.archiveFormat == "tar.xz")
        Artifacts::extractTarXZ(archive, component.subpath.value_or(""), staging, stop);
    else
        Artifacts::extractAAR(archive, staging, stop);

    // An absent flag means that no consent is needed.
    if (component.requiresLicenseConsent.value_or(false))
        requireConsent(component, staging, consent);
    // Written after unpacking, so the catalog's description replaces a "component.json" that came
    // with the archive, and before the swap, so the final folder never lacks one.
    manifest(component).save(staging);
    FolderSwap::install(staging, dataRoot.components() / component.ref());
}

}  // namespace klt::Installer
