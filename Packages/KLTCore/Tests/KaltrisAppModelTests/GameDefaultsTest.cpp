/*
 * Checks how per-game values are kept in QSettings: the chosen profile, preset and switches, the
 * last known size and the last session. Keys have the form game.<id>.<name>, so games do not see
 * each other's values. Most tests work on an INI file in a temporary folder, and missing or
 * unreadable values must come back as defaults or std::nullopt.
 */
#include "KaltrisApp/Model/GameDefaults.h"

#include "KLTFoundation/JSONCoding.h"
#include "Support/RecipeText.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

class GameDefaultsTest : public testing::Test {
protected:
    // Uses `folder` to build the file's path, so `folder` must stay declared before `defaults`:
    // members are constructed in order of declaration, whatever this list says.
    GameDefaultsTest() : defaults(QString::fromStdString((folder / "Kaltris.conf").string()), QSettings::IniFormat) {}

    // The default profile is the second one, which tells the marked default apart from the first
    // entry.
    Recipe recipe = JSONCoding::decode<Recipe>(test::RecipeText{.id = "hl2", .extra = R"(,
        "graphicsProfiles": [{"id": "a", "title": {}, "components": []},
                             {"id": "b", "title": {}, "default": true, "components": []}],
        "displayPresets": [{"id": "p", "title": {}, "retina": false, "resolution": "native"}])"}
                                                   .json());
    test::TempFolder folder;
    QSettings defaults;
};

TEST_F(GameDefaultsTest, UserDefaultsAreTheAppsOwn) {
    // Never the user's real settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder.path().string()));
    // QSettings looks up its path when an object is created, so the redirection above has to come
    // first. It applies to the whole process and outlasts this test.
    std::unique_ptr<QSettings> own = GameDefaults::userDefaults();
    EXPECT_EQ(own->organizationName(), "Kaltris");
    EXPECT_EQ(own->applicationName(), "Kaltris");
    EXPECT_TRUE(own->fileName().startsWith(QString::fromStdString(folder.path().string())));
}

TEST_F(GameDefaultsTest, SettingsAbsentAreTheRecipesDefaults) {
    EXPECT_EQ(GameDefaults::settings(defaults, recipe), (GameDefaults::Settings{"b", "p", false, false}));
    // A recipe without profiles or presets yields empty IDs and both switches off.
    Recipe bare = JSONCoding::decode<Recipe>(test::RecipeText{}.json());
    EXPECT_EQ(GameDefaults::settings(defaults, bare), GameDefaults::Settings{});
}

TEST_F(GameDefaultsTest, SettingsRoundTripUnderTheGamesKeys) {
    GameDefaults::saveSettings(defaults, "hl2", {"a", "", true, true});
    // Writes pending changes to the file before a second QSettings opens it.
    defaults.sync();
    QSettings reread(defaults.fileName(), QSettings::IniFormat);
    // The dots are plain characters of the key, since QSettings groups by slash.
    EXPECT_EQ(reread.allKeys(),
              (QStringList{"game.hl2.experimental", "game.hl2.hud", "game.hl2.preset", "game.hl2.profile"}));
    // A stored empty preset is a choice, not a missing one.
    EXPECT_EQ(GameDefaults::settings(reread, recipe), (GameDefaults::Settings{"a", "", true, true}));
}

TEST_F(GameDefaultsTest, LastGameBytes) {
    EXPECT_EQ(GameDefaults::lastGameBytes(defaults, "hl2"), std::nullopt);
    // The value is above the 32-bit range, so any narrowing on the way to the file or back would
    // change it.
    GameDefaults::setLastGameBytes(defaults, "hl2", int64_t{53'687'091'200});
    EXPECT_EQ(GameDefaults::lastGameBytes(defaults, "hl2"), int64_t{53'687'091'200});
    EXPECT_EQ(GameDefaults::lastGameBytes(defaults, "other"), std::nullopt);
    // Storing std::nullopt removes the key rather than writing an empty value.
    GameDefaults::setLastGameBytes(defaults, "hl2", std::nullopt);
    EXPECT_FALSE(defaults.contains("game.hl2.lastGameBytes"));
    // Text that is no number reads as no size, not as 0.
    defaults.setValue("game.hl2.lastGameBytes", "viel");
    EXPECT_EQ(GameDefaults::lastGameBytes(defaults, "hl2"), std::nullopt);
}

TEST_F(GameDefaultsTest, LastSession) {
    // The fractions .5 and .25 are exact in binary, so comparing for equality after the round trip
    // is sound.
    SessionSummary summary{Date{1'780'000'000.5}, 12, 900.5, 55.25, 2, "/x/logs/session-1"};
    GameDefaults::setLastSession(defaults, "hl2", summary);
    defaults.sync();
    QSettings reread(defaults.fileName(), QSettings::IniFormat);
    EXPECT_EQ(GameDefaults::lastSession(reread, "hl2"), summary);
    EXPECT_EQ(GameDefaults::lastSession(reread, "other"), std::nullopt);
    // Valid JSON that lacks the other fields gives no session and no exception.
    defaults.setValue("game.hl2.lastSession", QByteArray(R"({"start":1})"));
    EXPECT_EQ(GameDefaults::lastSession(defaults, "hl2"), std::nullopt);
}

}  // namespace
}  // namespace klt
