#pragma once

#include "KaltrisApp/Model/SessionSummary.h"
#include "RecipeEngine/Recipe.h"

#include <QSettings>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// What the app keeps per game in the user defaults, each under
// "game.<id>.<name>": the settings "profile", "preset", "hud" and
// "experimental", the remembered size "lastGameBytes" and the summary
// "lastSession" (its stored JSON form as data).
namespace klt::GameDefaults {

struct Settings {
    std::string graphicsProfileID{};
    std::string displayPresetID{};
    bool metalHUD = false;
    bool showExperimental = false;
    bool operator==(const Settings&) const = default;
};

// The app's own user defaults (organisation and application "Kaltris").
std::unique_ptr<QSettings> userDefaults();

QString key(const std::string& gameID, const char* name);

// Missing ids are the recipe's default profile and preset (empty text without
// one); missing switches are off.
Settings settings(const QSettings& defaults, const Recipe& recipe);
void saveSettings(QSettings& defaults, const std::string& gameID, const Settings& settings);

// Only a stored number counts.
std::optional<int64_t> lastGameBytes(const QSettings& defaults, const std::string& gameID);
// Nothing removes the entry.
void setLastGameBytes(QSettings& defaults, const std::string& gameID, std::optional<int64_t> bytes);

// Data that does not decode counts as none.
std::optional<SessionSummary> lastSession(const QSettings& defaults, const std::string& gameID);
void setLastSession(QSettings& defaults, const std::string& gameID, const SessionSummary& summary);

}  // namespace klt::GameDefaults
