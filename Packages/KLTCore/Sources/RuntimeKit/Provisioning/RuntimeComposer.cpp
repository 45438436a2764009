/*
 * Clones an engine folder, lays the components' overlay rules over the clone in order and leaves a
 * stamp that says what the result was built from. compose() works out the stamp it wants before it
 * touches the disk and returns early when the folder already carries an equal one. Otherwise it
 * builds in a hidden sibling folder and swaps that into place. The stamp is the last thing a build
 * writes, after every rule has been applied. environment() is separate from the build and needs
 * only the component manifests and roots and the runtime's root.
 */
#include "RuntimeKit/Provisioning/RuntimeComposer.h"

#include "KLTFoundation/Hashing.h"
#include "KLTFoundation/JSONCoding.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileCopy.h"
#include "Platform/Files.h"
#include "Platform/FolderSwap.h"
#include "Platform/PathResolution.h"
#include "RecipeEngine/Variables.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace klt::RuntimeComposer {

namespace {

const char* const stampName = ".klt-runtime.json";

// Keeps a lone "/" as it is: "/data/c//" becomes "/data/c", but "/" stays "/" because of the size
// check.
std::string withoutTrailingSlash(const fs::path& path) {
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// No text and text that does not decode both give nothing. An empty optional never equals a Stamp,
// so compose() then rebuilds instead of failing.
std::optional<Stamp> readStamp(const fs::path& folder) {
    std::optional<std::string> text = Files::readDocumentText(folder / stampName);
    if (!text)
        return std::nullopt;
    try {
        return JSONCoding::decode<Stamp>(*text);
    } catch (const Error&) {
        return std::nullopt;
    }
}

// Lays one source entry at target, replacing whatever is there. A symbolic
// link is recreated with the same destination text, never followed.
void replace(const fs::path& target, const fs::path& source) {
    // The check includes dangling links, which would otherwise still occupy the name. An existing
    // folder is removed whole, so two components that deliver a folder of the same name are not
    // merged: the later one wins.
    if (Files::existsOrIsLink(target))
        Files::removeAll(target);
    if (std::optional<fs::path> destination = Files::linkTarget(source)) {
        Files::createSymlink(*destination, target);
        return;
    }
    FileCopy::copyTree(source, target);
}

// One overlay rule of a component, laid into the runtime being built. Paths
// that leave the component or the runtime, also through a link, are refused.
void applyRule(const InstalledComponent& component, const fs::path& componentRoot,
               const ComponentManifest::Overlay& rule, const fs::path& runtime) {
    const std::string ref = component.manifest.ref();
    fs::path source = component.root / rule.from;
    fs::path target = runtime / rule.to;

    std::error_code error;
    // fs::status follows links, so a link to a folder is treated as a folder rule and a dangling
    // link is reported as missing.
    fs::file_status status = fs::status(source, error);
    if (!fs::exists(status))
        throw ComposeError(ref + ": " + rule.from + " fehlt");
    bool isFolder = fs::is_directory(status);
    // A folder is listed through its links; a file entry is laid as it is.
    fs::path sourcePlace = isFolder ? PathResolution::resolved(source) : PathResolution::location(source);
    // For a folder the last name is resolved too, since the entries land behind it. For a file the
    // last name is kept, because replace() acts on that entry itself, even when it is a link.
    fs::path targetPlace = isFolder ? PathResolution::resolved(target) : PathResolution::location(target);
    if (!PathResolution::isWithin(sourcePlace, componentRoot))
        throw ComposeError(ref + ": " + rule.from + " liegt außerhalb der Komponente");
    // A folder rule may aim at the runtime's root, as its entries are laid inside one by one. A
    // file rule may not: replace() would first delete the whole runtime.
    if (!PathResolution::isWithin(targetPlace, runtime) || (!isFolder && targetPlace == runtime))
        throw ComposeError(ref + ": Ziel " + rule.to + " liegt außerhalb der Laufzeitumgebung");

    if (!isFolder) {
        Files::createDirectories(targetPlace.parent_path());
        replace(targetPlace, source);
        return;
    }
    // Only the direct entries of the source are replaced in the target. If the source holds "a"
    // and "b" and the target "b" and "c", the target ends up with the new "a" and "b" and its old
    // "c".
    Files::createDirectories(targetPlace);
    fs::directory_iterator entries(source, error);
    if (error)
        throw systemError(source.string() + " kann nicht gelesen werden", error.value());
    for (const fs::directory_entry& entry : entries)
        replace(targetPlace / entry.path().filename(), entry.path());
}

void build(const fs::path& folder, const EngineInstall& engine, const std::vector<InstalledComponent>& components,
           const Stamp& stamp) {
    FileCopy::copyTree(engine.root, folder);
    // Both roots are resolved because applyRule() compares them with resolved places. Were one
    // reached through a link and left as it is, places inside it would look as if they lay
    // outside.
    fs::path runtime = PathResolution::resolved(folder);
    for (const InstalledComponent& component : components) {
        fs::path componentRoot = PathResolution::resolved(component.root);
        for (const ComponentManifest::Overlay& rule : component.manifest.overlay)
            applyRule(component, componentRoot, rule, runtime);
    }
    AtomicFile::write(folder / stampName, JSONCoding::encode(stamp));
}

}  // namespace

void decode(const JSONValue& json, Stamp& out) {
    JSONDecoding::Object object(json);
    object.required("engine", out.engine);
    object.required("components", out.components);
    object.required("engineFingerprint", out.engineFingerprint);
}

JSONValue encode(const Stamp& stamp) {
    return JSONEncoding::Object()
        .add("engine", stamp.engine)
        .add("components", stamp.components)
        .add("engineFingerprint", stamp.engineFingerprint)
        .take();
}

// Engine "wine@9" with component "org/dx@2" gives "wine-9+org_dx-2". Replacing "/" keeps the name
// a single folder. The order of the components counts, so another order gets another folder.
fs::path runtimeDirectory(const GameLayout& layout, const EngineInstall& engine,
                          const std::vector<InstalledComponent>& components) {
    std::string name = engine.ref;
    for (const InstalledComponent& component : components) {
        name += '+';
        name += component.manifest.ref();
    }
    std::replace(name.begin(), name.end(), '@', '-');
    std::replace(name.begin(), name.end(), '/', '_');
    return layout.root() / "runtime" / name;
}

// A failed hash is no error here but selects the fallback. The two forms never compare equal, so
// an engine whose "engine.json" becomes readable later gets a new fingerprint and its runtimes are
// rebuilt.
std::string fingerprint(const EngineInstall& engine) {
    try {
        return Hashing::sha256(engine.root / "engine.json");
    } catch (const Error&) {
    }
    auto modified = std::chrono::floor<std::chrono::seconds>(Files::requireStatus(engine.wine()).modified);
    return "mtime-" + std::to_string(static_cast<long long>(modified.time_since_epoch().count()));
}

EngineInstall compose(const GameLayout& layout, const EngineInstall& engine,
                      const std::vector<InstalledComponent>& components) {
    fs::path folder = runtimeDirectory(layout, engine, components);
    // The fingerprint is part of the stamp because an engine can be reinstalled under the same
    // ref; the names alone would then still match the old clone.
    Stamp stamp{engine.ref, {}, fingerprint(engine)};
    for (const InstalledComponent& component : components)
        stamp.components.push_back(component.manifest.ref());
    EngineInstall runtime{engine.ref, folder};
    if (readStamp(folder) == stamp)
        return runtime;

    Files::createDirectories(folder.parent_path());
    fs::path building = folder.parent_path() / (".building-" + folder.filename().string());
    // Clears what an interrupted build may have left, so that the engine is not copied into a
    // half-filled folder.
    Files::removeAll(building);
    try {
        build(building, engine, components, stamp);
    } catch (...) {
        // The overload with an error code does not throw for file system errors, so a failed
        // cleanup does not hide the error that stopped the build.
        std::error_code ignored;
        fs::remove_all(building, ignored);
        throw;
    }
    FolderSwap::install(building, folder);
    return runtime;
}

std::map<std::string, std::string> environment(const std::vector<InstalledComponent>& components,
                                               const EngineInstall& runtime) {
    Variables variables({{"runtime", withoutTrailingSlash(runtime.root)}});
    std::map<std::string, std::string> result;
    for (const InstalledComponent& component : components) {
        // Set anew for each component, so ${component} means the one whose manifest declares the
        // value, while ${runtime} stays the same. With the slash stripped, "${component}/lib"
        // under "/data/c/" resolves to "/data/c/lib".
        variables.set("component", withoutTrailingSlash(component.root));
        for (const auto& [name, value] : component.manifest.env.value_or(std::map<std::string, std::string>{}))
            result[name] = variables.resolve(value);
    }
    return result;
}

}  // namespace klt::RuntimeComposer
