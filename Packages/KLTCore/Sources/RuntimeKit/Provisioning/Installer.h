#pragma once

#include "CatalogKit/CatalogModels.h"
#include "KLTFoundation/DataRoot.h"
#include "KLTFoundation/LogSink.h"
#include "Platform/Error.h"
#include "RecipeEngine/Recipe.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

// Puts the engines and components that a recipe needs on disk: engines into
// the data root's "Engines/<ref>", components into "Components/<ref>" with
// their "component.json". Archives stay in "Downloads".
namespace klt::Installer {

// Asks the user to accept a component's licence and blocks until answered:
// true accepts. Gets the licence file inside the unpacked component, or
// nothing when the entry names none; the file need not exist.
using Consent =
    std::function<bool(const ComponentEntry& entry, const std::optional<std::filesystem::path>& licenseFile)>;

// An installation this namespace refuses; what() is the complete German message.
class InstallError : public Error {
public:
    using Error::Error;
};

// What a recipe needs that is not installed yet, in index order.
struct Missing {
    std::vector<EngineEntry> engines{};
    std::vector<ComponentEntry> components{};
};

// The recipe's engine unless its bin/wine is an executable file, and the
// components of all its graphics profiles that have no "component.json".
// References the index does not list are ignored. Only reads.
Missing missing(const Recipe& recipe, const CatalogIndex& index, const DataRoot& dataRoot);

// Fails with "Engine <ref> für <Titel> fehlt im Katalog" (or "Komponente …")
// for a reference the index does not list and that is not installed either:
// missing() skips such a reference, and nothing could install it.
void requireListed(const Recipe& recipe, const CatalogIndex& index, const DataRoot& dataRoot);

// Downloads and unpacks an engine, replacing an installation of the same ref.
// Fails with "Engine <ref> ist unvollständig" when it has no executable
// bin/wine; the unpacked folder then still counts as missing.
void installEngine(const EngineEntry& engine, const std::string& base, const DataRoot& dataRoot, const LogSink& log,
                   std::stop_token stop = {});

// Downloads and unpacks a component into "Components/.staging-<ref>", asks for
// consent when the entry requires it, writes its manifest and moves it into
// place. A refusal ("Lizenz für <id> nicht bestätigt") removes the staging
// folder and leaves an earlier installation untouched.
void installComponent(const ComponentEntry& component, const std::string& base, const DataRoot& dataRoot,
                      const Consent& consent, const LogSink& log, std::stop_token stop = {});

}  // namespace klt::Installer
