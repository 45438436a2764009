#pragma once

// One game's recipe.json: who the game is, its store, prefix, variables,
// graphics profiles, display presets, setup and pre-launch actions, how it is
// launched and what is counted while it runs.
//
// Plain value records; the JSON keys are the field names (isDefault is
// "default"). Required fields must be present and not null; an optional
// field that is missing or null is absent, and decoding never fills one in:
// each reader applies the default noted at the field. Unknown keys are
// ignored; of duplicate keys the last one counts. Store kinds, launch ways,
// statuses and modes are plain texts, compared exactly by their readers.

#include "KLTFoundation/JSONValue.h"
#include "KLTFoundation/SemVer.h"
#include "RecipeEngine/Action.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace klt {

struct Recipe {
    using TextMap = std::map<std::string, std::string>;
    // Language code ("de", "en") → text.
    using LocalizedText = std::map<std::string, std::string>;

    // URL texts of the artwork.
    struct Assets {
        std::optional<std::string> hero{};
        std::optional<std::string> capsule{};
        std::optional<std::string> logo{};
        std::optional<std::string> icon{};
        bool operator==(const Assets&) const = default;
    };

    struct Store {
        std::string kind{};  // "steam", "battlenet", …; names files, so one safe path component
        std::string appId{};  // names the Steam app manifest, so one safe path component
        std::string installFolder{};  // relative path without ".."
        std::string executable{};  // relative to installFolder, "/"-separated, without ".."
        std::optional<std::vector<std::string>> requirements{};  // JSON key "requires"; "ubisoft-connect"
        std::optional<int64_t> installSize{};  // bytes
        bool operator==(const Store&) const = default;
    };

    struct PrefixSpec {
        std::string arch{};
        std::string windowsVersion{};  // "win10", "win11", …
        std::optional<bool> windowsFonts{};  // absent: false
        bool operator==(const PrefixSpec&) const = default;
    };

    struct GraphicsProfile {
        std::string id{};
        LocalizedText title{};
        std::optional<bool> isDefault{};  // JSON key "default"
        std::optional<std::string> status{};  // "experimental"
        std::vector<std::string> components{};  // component references "id@version"
        std::optional<TextMap> env{};
        std::optional<TextMap> dllOverrides{};
        std::optional<std::vector<std::string>> dllPaths{};
        std::optional<std::vector<Action>> patches{};
        std::optional<std::vector<std::string>> gameArgs{};
        bool operator==(const GraphicsProfile&) const = default;
    };

    struct DisplayPreset {
        std::string id{};
        LocalizedText title{};
        std::optional<bool> isDefault{};  // JSON key "default"
        bool retina = false;
        std::string resolution{};  // "native": pixel size, else point size
        std::optional<int64_t> logPixels{};
        std::optional<std::vector<Action>> patches{};
        bool operator==(const DisplayPreset&) const = default;
    };

    struct Launch {
        std::string via{};  // "steam", "battlenet" or "direct"
        std::optional<std::vector<std::string>> storeArgs{};
        std::optional<std::vector<std::string>> gameArgs{};
        std::string gameProcess{};  // Windows executable name
        std::optional<std::vector<std::string>> focusProcesses{};
        std::optional<int64_t> shutdownGraceSeconds{};  // absent: 15
        std::optional<int64_t> relaunchGraceSeconds{};  // absent: 90 with Ubisoft Connect, else 5
        std::optional<bool> appCompatHighDPI{};  // absent: true
        std::optional<std::vector<std::string>> dismissDialogs{};
        bool operator==(const Launch&) const = default;
    };

    struct Controller {
        std::string mode{};  // "none" or "passthrough"
        std::optional<std::string> profile{};
        bool operator==(const Controller&) const = default;
    };

    struct Measurement {
        struct Pattern {
            std::string name{};
            std::string regex{};  // compiled by its reader
            std::optional<int64_t> warnPerMinute{};
            bool operator==(const Pattern&) const = default;
        };

        std::string process{};
        std::optional<std::string> logGlob{};  // may hold variable references
        std::optional<std::vector<Pattern>> patterns{};
        bool operator==(const Measurement&) const = default;
    };

    int64_t schemaVersion = 0;
    std::string id{};  // names the game's container, so one safe path component
    int64_t version = 0;
    std::string title{};
    std::optional<LocalizedText> subtitle{};
    SemVer minAppVersion{{}};
    std::vector<std::string> requiredCapabilities{};
    std::optional<Assets> assets{};
    Store store{};
    std::string engine{};  // engine reference "id@version"
    PrefixSpec prefix{};
    std::optional<TextMap> vars{};
    std::optional<TextMap> env{};
    std::optional<TextMap> dllOverrides{};
    std::vector<GraphicsProfile> graphicsProfiles{};
    std::vector<DisplayPreset> displayPresets{};
    std::vector<Action> setup{};
    std::optional<std::vector<Action>> preLaunch{};
    Launch launch{};
    Controller controller{};
    std::optional<Measurement> measurement{};

    // Reads and decodes a recipe.json; read and decoding errors are passed on.
    static Recipe load(const std::filesystem::path& file);

    // The first profile (preset) marked default, else the first one, else nothing.
    std::optional<GraphicsProfile> defaultGraphicsProfile() const;
    std::optional<DisplayPreset> defaultDisplayPreset() const;

    // The first profile (preset) with the id.
    const GraphicsProfile* graphicsProfile(std::string_view id) const;
    const DisplayPreset* displayPreset(std::string_view id) const;

    bool operator==(const Recipe&) const = default;
};

void decode(const JSONValue& json, Recipe& out);
void decode(const JSONValue& json, Recipe::Assets& out);
void decode(const JSONValue& json, Recipe::Store& out);
void decode(const JSONValue& json, Recipe::PrefixSpec& out);
void decode(const JSONValue& json, Recipe::GraphicsProfile& out);
void decode(const JSONValue& json, Recipe::DisplayPreset& out);
void decode(const JSONValue& json, Recipe::Launch& out);
void decode(const JSONValue& json, Recipe::Controller& out);
void decode(const JSONValue& json, Recipe::Measurement& out);
void decode(const JSONValue& json, Recipe::Measurement::Pattern& out);

// One object per record, keys in field order, absent optionals left out.
JSONValue encode(const Recipe& recipe);
JSONValue encode(const Recipe::Assets& assets);
JSONValue encode(const Recipe::Store& store);
JSONValue encode(const Recipe::PrefixSpec& prefix);
JSONValue encode(const Recipe::GraphicsProfile& profile);
JSONValue encode(const Recipe::DisplayPreset& preset);
JSONValue encode(const Recipe::Launch& launch);
JSONValue encode(const Recipe::Controller& controller);
JSONValue encode(const Recipe::Measurement& measurement);
JSONValue encode(const Recipe::Measurement::Pattern& pattern);

}  // namespace klt
