/*
 * Reads and writes the per-game values in the QSettings object it is given, under names built by
 * key(). The readers turn a missing value into a default or into none, so no caller has to handle
 * an invalid QVariant. The writers do not call sync(), which leaves the time of writing to
 * QSettings.
 */
#include "KaltrisApp/Model/GameDefaults.h"

#include "KaltrisApp/Model/GameChoices.h"

#include <QByteArray>
#include <QVariant>

namespace klt::GameDefaults {

std::unique_ptr<QSettings> userDefaults() {
    return std::make_unique<QSettings>(QStringLiteral("Kaltris"), QStringLiteral("Kaltris"));
}

QString key(const std::string& gameID, const char* name) {
    // Id "abc" and name "hud" give "game.abc.hud". The id goes in unchanged, so values stored
    // under another id are not found.
    return QStringLiteral("game.") + QString::fromStdString(gameID) + QLatin1Char('.') + QLatin1String(name);
}

Settings settings(const QSettings& defaults, const Recipe& recipe) {
    auto text = [&](const char* name, const std::string& fallback) {
        // A stored empty text is valid and is returned as it is; the fallback serves an absent key
        // only.
        QVariant value = defaults.value(key(recipe.id, name));
        return value.isValid() ? value.toString().toStdString() : fallback;
    };
    Settings settings;
    settings.graphicsProfileID = text("profile", GameChoices::defaultProfileID(recipe));
    settings.displayPresetID = text("preset", GameChoices::defaultPresetID(recipe));
    settings.metalHUD = defaults.value(key(recipe.id, "hud"), false).toBool();
    settings.showExperimental = defaults.value(key(recipe.id, "experimental"), false).toBool();
    return settings;
}

// Writes all four values, so a default that settings() filled in becomes a stored choice and no
// longer follows the recipe.
void saveSettings(QSettings& defaults, const std::string& gameID, const Settings& settings) {
    defaults.setValue(key(gameID, "profile"), QString::fromStdString(settings.graphicsProfileID));
    defaults.setValue(key(gameID, "preset"), QString::fromStdString(settings.displayPresetID));
    defaults.setValue(key(gameID, "hud"), settings.metalHUD);
    defaults.setValue(key(gameID, "experimental"), settings.showExperimental);
}

std::optional<int64_t> lastGameBytes(const QSettings& defaults, const std::string& gameID) {
    QVariant value = defaults.value(key(gameID, "lastGameBytes"));
    bool isNumber = false;
    // File-backed settings can return a number as text: "1024" converts, "abc" leaves isNumber
    // false.
    qlonglong bytes = value.toLongLong(&isNumber);
    if (!value.isValid() || !isNumber)
        return std::nullopt;
    return int64_t{bytes};
}

void setLastGameBytes(QSettings& defaults, const std::string& gameID, std::optional<int64_t> bytes) {
    if (bytes)
        defaults.setValue(key(gameID, "lastGameBytes"), qlonglong{*bytes});
    else
        defaults.remove(key(gameID, "lastGameBytes"));
}

std::optional<SessionSummary> lastSession(const QSettings& defaults, const std::string& gameID) {
    QVariant value = defaults.value(key(gameID, "lastSession"));
    if (!value.isValid())
        return std::nullopt;
    QByteArray bytes = value.toByteArray();
    // The view points into bytes, which has to stay alive through the call.
    return SessionSummaryCoding::fromStored(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

void setLastSession(QSettings& defaults, const std::string& gameID, const SessionSummary& summary) {
    defaults.setValue(key(gameID, "lastSession"), QByteArray::fromStdString(SessionSummaryCoding::stored(summary)));
}

}  // namespace klt::GameDefaults
