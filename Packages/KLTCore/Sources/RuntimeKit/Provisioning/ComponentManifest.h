#pragma once

#include "KLTFoundation/JSONValue.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace klt {

// The description of an installed component, "component.json" in its folder:
// what it is, how its files are laid over an engine and which environment
// variables it contributes.
struct ComponentManifest {
    // One overlay rule: a file or folder of the component laid into the runtime.
    struct Overlay {
        // Relative to the component's folder.
        std::string from{};
        // Relative to the runtime folder.
        std::string to{};

        bool operator==(const Overlay&) const = default;
    };

    std::string id{};
    std::string version{};
    std::optional<std::string> license{};
    // Applied in this order.
    std::vector<Overlay> overlay{};
    // Values may refer to ${runtime} and ${component}.
    std::optional<std::map<std::string, std::string>> env{};

    // id "@" version: the catalog reference and the name of the component's folder.
    std::string ref() const { return id + "@" + version; }

    // Reads and decodes "component.json" of a component folder.
    static ComponentManifest load(const std::filesystem::path& folder);
    // Writes "component.json" into a folder: pretty-printed, sorted keys, "/" as is.
    void save(const std::filesystem::path& folder) const;

    bool operator==(const ComponentManifest&) const = default;
};

// Id and version must each be one path component and overlay paths must stay
// inside their folders; anything else is a decoding error.
void decode(const JSONValue& json, ComponentManifest::Overlay& out);
void decode(const JSONValue& json, ComponentManifest& out);
JSONValue encode(const ComponentManifest::Overlay& overlay);
JSONValue encode(const ComponentManifest& manifest);

// A manifest with the folder that holds it.
struct InstalledComponent {
    ComponentManifest manifest{};
    // The component's folder in the data root's "Components" folder.
    std::filesystem::path root{};

    bool operator==(const InstalledComponent&) const = default;
};

}  // namespace klt
