/*
 * Checks how a recipe, a container layout, an engine and the user's options become a launch plan.
 * The first fixture looks at the path variables alone; the second builds whole plans and compares
 * environment, registry entries, store command, pre-launch actions and variables. Recipes are
 * decoded from JSON text, so extra fields are spliced in as raw JSON starting with a comma. The
 * table cases list how they differ from a common environment, which is laid underneath before
 * comparing. Further tests cover the planner's error messages and a game in an external Steam
 * library.
 */
#include "RuntimeKit/Sessions/LaunchPlanner.h"

#include "KLTFoundation/JSONCoding.h"
#include "Platform/Folders.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "Support/GameContainerTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

namespace fs = std::filesystem;
using ::testing::ThrowsMessage;

// The second argument is pasted into the recipe's JSON as it stands, so it must be empty or begin
// with a comma and complete fields.
Recipe hades(const std::string& kind, const std::string& vars = "") {
    return JSONCoding::decode<Recipe>(
        test::RecipeText{.id = "hades", .kind = kind, .appId = "1145360", .installFolder = "Hades", .extra = vars}
            .json());
}

// The members are initialised after the base class, which is what lets them use its layout and
// folders.
struct BaseVariablesTest : test::GameContainerTest {
    BaseVariablesTest() : GameContainerTest({.id = "hades", .appId = "1145360", .installFolder = "Hades"}) {}

    EngineInstall engine = standInEngine();
    std::string r = layout.root().string();
    std::string driveC = r + "/prefix/drive_c";

    // The Windows user and the host's home folder are fixed here, which makes the expected paths
    // independent of the account that runs the tests.
    std::map<std::string, std::string> variables(const Recipe& recipe) {
        return LaunchPlanner::baseVariables(recipe, layout, engine, "crossover", "/home/anna").values;
    }
};

TEST_F(BaseVariablesTest, TheTwentyNamesOfASteamGame) {
    // The maps are compared whole, so a missing name fails as well as an additional one. The paths
    // nest: gameDir lies below steamApps, which lies below steam, which lies below drive_c.
    std::map<std::string, std::string> expected{
        {"root", r},
        {"prefix", r + "/prefix"},
        {"drive_c", driveC},
        {"home", r + "/home"},
        {"logs", r + "/logs"},
        {"downloads", r + "/downloads"},
        {"engine", engine.root.string()},
        {"win.user", "crossover"},
        {"win.profile", driveC + "/users/crossover"},
        {"documents", driveC + "/users/crossover/Documents"},
        {"win.localAppData", driveC + "/users/crossover/AppData/Local"},
        {"win.roamingAppData", driveC + "/users/crossover/AppData/Roaming"},
        {"steam", driveC + "/Program Files (x86)/Steam"},
        {"steamApps", driveC + "/Program Files (x86)/Steam/steamapps"},
        {"battlenet", driveC + "/Program Files (x86)/Battle.net"},
        {"gameDir", driveC + "/Program Files (x86)/Steam/steamapps/common/Hades"},
        {"store.appId", "1145360"},
        {"host.home", "/home/anna"},
        {"host.documents", "/home/anna/Documents"},
        {"crossover.bottles", "/home/anna/.cxoffice"},
    };
    EXPECT_EQ(variables(recipe), expected);
}

TEST_F(BaseVariablesTest, ExternalLibraryAndRecipeVariables) {
    GameLibraries::save({library}, root);
    // The manifest's number is the recipe's app id; it is what ties this game to the external
    // library rather than to the Steam folder in the prefix.
    test::writeFile(library.steamApps() / "appmanifest_1145360.acf", "\"StateFlags\" \"4\"");
    fs::create_directories(layout.root());
    auto steam = variables(recipe);
    EXPECT_EQ(steam["steamApps"], library.steamApps().string());
    EXPECT_EQ(steam["gameDir"], library.steamApps().string() + "/common/Hades");

    // Other kinds look into the prefix's own Steam folder.
    EXPECT_EQ(variables(hades("origin"))["gameDir"], driveC + "/Program Files (x86)/Steam/steamapps/common/Hades");
    // A recipe may override a built-in name: its own gameDir, "/x", wins over the path derived
    // from the Steam library.
    EXPECT_EQ(variables(hades("steam", R"(, "vars": {"gameDir": "/x", "mine": "${steam}/y"})"))["gameDir"], "/x");
    // Battle.net without a product database: the recipe's folder on drive C:.
    EXPECT_EQ(variables(hades("battlenet"))["gameDir"], driveC + "/Program Files (x86)/Hades");
}

// The planner over small recipes: the whole environment, the registry entries,
// the command and the pre-launch actions of each.

using Environment = std::map<std::string, std::string>;
using Entry = Action::RegistryEntry;

const std::string layers = R"(HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion\AppCompatFlags\Layers)";
const std::string wineBus = R"(HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\WineBus)";
// Both connection values in the registry list below carry this same text, so a difference in
// either one shows up as a mismatch.
const std::string noProxy = "46,00,00,00,00,00,00,00,01,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00";

Entry sz(const std::string& key, const std::string& name, const std::string& value) {
    return {key, name, "sz", JSONValue::string(value)};
}
Entry dword(const std::string& key, const std::string& name, int64_t value) {
    return {key, name, "dword", JSONValue::integer(value)};
}

// RetinaMode and LogPixels, the executable's mark, the fonts, the proxy
// settings and the controller, in the planner's order.
std::vector<Entry> registry(bool retina, int64_t logPixels, const std::string& exe, bool highDPI,
                            std::vector<Entry> controller) {
    // The order matters, because the lists are compared as sequences. When the high-DPI mark is
    // off the list still holds a delete entry, as a mark set by an earlier launch would otherwise
    // stay in the prefix.
    std::vector<Entry> entries{
        sz(R"(HKEY_CURRENT_USER\Software\Wine\Mac Driver)", "RetinaMode", retina ? "y" : "n"),
        dword(R"(HKEY_CURRENT_USER\Control Panel\Desktop)", "LogPixels", logPixels),
        highDPI ? sz(layers, exe, "~ HIGHDPIAWARE") : Entry{layers, exe, "delete", std::nullopt},
    };
    std::string connections =
        R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections)";
    entries.push_back({connections, "DefaultConnectionSettings", "hex", JSONValue::string(noProxy)});
    entries.push_back({connections, "SavedLegacySettings", "hex", JSONValue::string(noProxy)});
    // The controller's entries come last and may be none at all: a steam recipe without a
    // controller field expects one, passthrough two, gamepad none.
    entries.insert(entries.end(), controller.begin(), controller.end());
    return entries;
}

const std::string profiles = R"(, "graphicsProfiles": [
      {"id": "standard", "title": {"de": "Standard"}, "components": []},
      {"id": "dx", "title": {"de": "DXVK"}, "default": true, "components": ["dxvk@2.3"],
       "dllOverrides": {"mscoree": "b", "d3d11": "n"}, "dllPaths": ["${component.dxvk}/x64"],
       "env": {"DXVK_HUD": "fps", "KLT_CHILD_ARGS": "c.exe=-z"}, "gameArgs": ["-dx11"],
       "patches": [{"op": "text.replace", "file": "${documents}/p.ini", "regex": "a", "replacement": "b"}]}],
    "displayPresets": [
      {"id": "retina", "title": {"de": "Retina"}, "retina": true, "resolution": "native"},
      {"id": "full", "title": {"de": "Voll"}, "default": true, "retina": false, "resolution": "native",
       "logPixels": 120, "patches": [{"op": "text.replace", "file": "${documents}/d.ini", "regex": "a", "replacement": "b"}]},
      {"id": "points", "title": {"de": "Punkte"}, "retina": true, "resolution": "scaled"}])";

// One row of the table: the inputs of a planning call and the parts of the plan expected from it.
// The empty initialisers let a row name just the fields it needs.
struct PlanCase {
    std::string name{};
    test::RecipeText recipe{};
    LaunchOptions options{};
    // Pixel size first, then size in points. 3024 to 1512 is a factor of two, a retina display;
    // equal pairs such as 1920 and 1920 mean an ordinary one.
    DisplayTarget display{3024, 1964, 1512, 982, "Display 1"};
    Environment host{{"HOME", "/home/anna"}};
    // What differs from the environment every plan of the fixture has.
    std::map<std::string, std::string> environment{};
    // Compared in full and in order, unlike the variables below, of which a row lists just those
    // it wants checked.
    std::vector<Entry> registry{};
    std::vector<std::string> command{};
    // Files of the text replacements in the order in which they would run, still with their
    // variables unexpanded.
    std::vector<std::string> prelaunchFiles{};
    std::map<std::string, std::string> variables{};
};

struct LaunchPlannerTest : test::GameContainerTest {
    LaunchPlannerTest() : GameContainerTest({}) {}

    EngineInstall engine = standInEngine();
    std::string r = layout.root().string();
    // The bundle is named after the game's title, with the colon of "Spiel: Teil 2" turned into a
    // hyphen. Rows with another title have to replace KLT_APP_BUNDLES themselves.
    std::string bundle = r + "/GameHost/Spiel- Teil 2.app";
    // ${component} stands for the component's own folder. DXVK_HUD is also set by the "dx" profile
    // and by one recipe, so the direct-start row can show which of the three wins.
    InstalledComponent dxvk{{"dxvk",
                             "2.3",
                             std::nullopt,
                             {},
                             Environment{{"DXVK_LOG_PATH", "${component}/logs"}, {"DXVK_HUD", "component"}}},
                            folder / "data/Components/dxvk@2.3"};

    // What a plan contains before a row's differences are applied. HOME and the XDG folders point
    // into the container instead of the user's home, and USER is the Windows user. A row can add
    // or replace names but not remove one, so a name listed here is expected in each plan of the
    // table.
    Environment common() const {
        return {
            {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"},
            {"HOME", r + "/home"},
            {"TMPDIR", r + "/tmp"},
            {"XDG_CACHE_HOME", r + "/cache"},
            {"XDG_CONFIG_HOME", r + "/home/.config"},
            {"XDG_DATA_HOME", r + "/home/.local/share"},
            {"WINEPREFIX", r + "/prefix"},
            {"WINEDEBUG", "-all"},
            {"WINEMSYNC", "1"},
            {"WINEESYNC", "0"},
            {"DYLD_FALLBACK_LIBRARY_PATH", engine.root.string() + "/lib:/usr/lib"},
            {"MTL_HUD_ENABLED", "0"},
            {"USER", "crossover"},
            {"LANG", "de_DE.UTF-8"},
            {"WINEDLLOVERRIDES", "gameoverlayrenderer=;gameoverlayrenderer64=;mscoree=;mshtml=;winemenubuilder.exe="},
            {"WINEDLLPATH", engine.root.string() + "/lib/wine"},
            {"KLT_APP_BUNDLES", "game.exe=" + bundle},
        };
    }

    // Takes the recipe as text and the host environment as an argument, so the test process's own
    // environment plays no part in what is passed on.
    LaunchPlan plan(const test::RecipeText& text, const LaunchOptions& options = {},
                    const DisplayTarget& display = {3024, 1964, 1512, 982, "Display 1"},
                    const Environment& host = {{"HOME", "/home/anna"}}) const {
        Recipe recipe = JSONCoding::decode<Recipe>(text.json());
        return LaunchPlanner::plan(recipe, layout, engine, {dxvk}, display, options, host);
    }
};

TEST_F(LaunchPlannerTest, Table) {
    std::string steamExe = R"(C:\Program Files (x86)\Steam\steam.exe)";
    std::string dxvkRoot = dxvk.root.string();
    // Used by the direct start, where sources compete. DXVK_HUD is "component" in the component,
    // the display width in the recipe and "fps" in the profile: the profile wins, as it does with
    // mscoree=b over the recipe's n. KLT_CHILD_ARGS is joined instead: built-in part, recipe,
    // profile, with the empty piece between the two semicolons dropped and ${x} left alone. The
    // recipe's own "runtime" loses to the engine's folder, while its "lang" is kept.
    LaunchOptions dx{.graphicsProfileID = "dx", .displayPresetID = "points", .metalHUD = true, .wineDebug = "+err"};
    // On the default display of 3024 by 1512 this gives RetinaMode "y", LogPixels 192 and a
    // display.width of 3024, because a native resolution is counted in pixels.
    LaunchOptions standardRetina{.graphicsProfileID = "standard", .displayPresetID = "retina"};
    // The first row shows the filter on the caller's environment: display and session names pass
    // through, TERM and SHELL do not, and USER stays "crossover" although the caller has "anna".
    // The second names no preset, so "full" applies with LogPixels 120 and its patch on d.ini; its
    // store arguments reach the command, its game arguments do not. In the third a retina preset
    // meets an ordinary display and falls back to "n" and 96. The last counts in points:
    // display.width 1440, yet display.pixelHeight 1600.
    const PlanCase cases[] = {
        {.name = "Steam on a retina display, the caller's session variables",
         .recipe = {.title = "Spiel: Teil 2", .extra = profiles},
         .options = standardRetina,
         .host = {{"HOME", "/home/anna"},
                  {"USER", "anna"},
                  {"LOGNAME", "anna"},
                  {"DISPLAY", ":1"},
                  {"WAYLAND_DISPLAY", "wayland-0"},
                  {"XAUTHORITY", "/run/user/1000/xauth"},
                  {"XDG_RUNTIME_DIR", "/run/user/1000"},
                  {"TERM", "xterm"},
                  {"SHELL", "/bin/zsh"}},
         .environment = {{"LOGNAME", "anna"},
                         {"DISPLAY", ":1"},
                         {"WAYLAND_DISPLAY", "wayland-0"},
                         {"XAUTHORITY", "/run/user/1000/xauth"},
                         {"XDG_RUNTIME_DIR", "/run/user/1000"},
                         {"KLT_CHILD_ARGS", "steamwebhelper.exe=--single-process"}},
         .registry = registry(true, 192, "game.exe", true, {dword(wineBus, "Enable SDL", 0)}),
         .command = {steamExe, "-silent", "-applaunch", "1234"},
         .variables = {{"display.width", "3024"}, {"display.pixelWidth", "3024"}, {"display.height", "1964"}}},
        {.name = "Battle.net with store arguments, its own locale and a passthrough controller",
         .recipe = {.title = "Spiel: Teil 2",
                    .kind = "battlenet",
                    .via = "battlenet",
                    .launchExtra = R"(, "storeArgs": ["--in-process"], "gameArgs": ["-never"])",
                    .extra = profiles + R"(, "controller": {"mode": "passthrough"})"},
         .options = {.graphicsProfileID = "standard"},
         .host = {{"LANG", "en_US.UTF-8"}, {"LC_ALL", "C"}, {"LC_CTYPE", "C.UTF-8"}},
         .environment = {{"LANG", "en_US.UTF-8"},
                         {"LC_ALL", "C"},
                         {"LC_CTYPE", "C.UTF-8"},
                         {"SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1"}},
         .registry = registry(false, 120, "game.exe", false,
                              {dword(wineBus, "Enable SDL", 1), dword(wineBus, "DisableHidraw", 1)}),
         .command = {R"(C:\Program Files (x86)\Battle.net\Battle.net.exe)", "--in-process", "--exec=launch 1234"},
         .prelaunchFiles = {"${documents}/d.ini"}},
        {.name = "Direct start with the profile's overrides, paths, components and environments",
         .recipe = {.title = "Spiel: Teil 2",
                    .executable = "bin/Game.exe",
                    .via = "direct",
                    .launchExtra = R"(, "gameArgs": ["-windowed"])",
                    .extra = profiles + R"(, "controller": {"mode": "gamepad"}, "dllOverrides": {"mscoree": "n"},
                       "vars": {"runtime": "mine", "lang": "de"},
                       "env": {"DXVK_HUD": "${display.width}", "GAME_LANG": "${lang}",
                               "KLT_CHILD_ARGS": "a.exe=-x;;b.exe=-y ${x}",
                               "KLT_APP_BUNDLE_EXTRA": " launcher.exe ,\thelper.exe\t,"},
                       "preLaunch": [{"op": "text.replace", "file": "${documents}/r.ini", "regex": "a",
                                      "replacement": "b"}])"},
         .options = dx,
         .display = {1920, 1080, 1920, 1080, "Display 2"},
         .environment = {{"WINEDEBUG", "+err"},
                         {"MTL_HUD_ENABLED", "1"},
                         {"WINEDLLOVERRIDES",
                          "d3d11=n;gameoverlayrenderer=;gameoverlayrenderer64=;mscoree=b;mshtml=;winemenubuilder.exe="},
                         {"WINEDLLPATH", dxvkRoot + "/x64:" + engine.root.string() + "/lib/wine"},
                         {"DXVK_LOG_PATH", dxvkRoot + "/logs"},
                         {"DXVK_HUD", "fps"},
                         {"GAME_LANG", "de"},
                         {"KLT_CHILD_ARGS", "steamwebhelper.exe=--single-process;a.exe=-x;b.exe=-y ${x};c.exe=-z"},
                         {"KLT_APP_BUNDLES",
                          "Game.exe=" + bundle + ";launcher.exe=" + bundle + ";helper.exe=" + bundle}},
         .registry = registry(false, 96, "Game.exe", false, {}),
         .command = {R"(C:\Program Files (x86)\Steam\steamapps\common\Game\bin\Game.exe)", "-windowed", "-dx11"},
         .prelaunchFiles = {"${documents}/p.ini", "${documents}/r.ini"},
         .variables = {{"runtime", engine.root.string()},
                       {"component.dxvk", dxvkRoot},
                       {"display.width", "1920"},
                       {"display.height", "1080"},
                       {"lang", "de"}}},
        {.name = "A retina preset in points on a retina display; the recipe keeps the mark off",
         .recipe = {.launchExtra = R"(, "appCompatHighDPI": false)", .extra = profiles},
         .options = {.graphicsProfileID = "standard", .displayPresetID = "points"},
         .display = {2560, 1600, 1440, 900, "Display 1"},
         .environment = {{"KLT_CHILD_ARGS", "steamwebhelper.exe=--single-process"},
                         {"KLT_APP_BUNDLES", "game.exe=" + r + "/GameHost/Game.app"}},
         .registry = registry(true, 192, "game.exe", false, {dword(wineBus, "Enable SDL", 0)}),
         .command = {steamExe, "-silent", "-applaunch", "1234"},
         .variables = {{"display.width", "1440"}, {"display.height", "900"}, {"display.pixelHeight", "1600"}}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchPlan plan = this->plan(c.recipe, c.options, c.display, c.host);
        Environment expected = common();
        // Assignment replaces a common value of the same name, as with LANG in the Battle.net row,
        // and otherwise adds one.
        for (const auto& [key, value] : c.environment)
            expected[key] = value;
        EXPECT_EQ(plan.environment, expected);
        EXPECT_EQ(plan.registry, c.registry);
        EXPECT_EQ(plan.storeCommand, c.command);
        std::vector<std::string> files;
        // std::get throws for an action of another kind, so an action that is not a text
        // replacement fails the test here instead of being skipped.
        for (const Action& action : plan.prelaunchActions)
            files.push_back(std::get<Action::TextReplace>(action.kind).file);
        EXPECT_EQ(files, c.prelaunchFiles);
        for (const auto& [name, value] : c.variables)
            EXPECT_EQ(plan.variables[name], value) << name;
        // The caller's HOME reaches the variables only.
        EXPECT_EQ(plan.variables["host.home"], c.host.contains("HOME") ? "/home/anna" : Folders::home().string());
        EXPECT_EQ(plan.recipeID, "game");
        EXPECT_EQ(plan.workingDirectory, layout.driveC());
        // The process to watch keeps its own name even in the direct start, where the executable
        // is bin/Game.exe and the registry mark and the bundle entry use "Game.exe".
        EXPECT_EQ(plan.gameProcess, "game.exe");
    }
}

TEST_F(LaunchPlannerTest, PlanningErrors) {
    // The common tail of the messages about invalid names. The name in front of it is quoted
    // unchanged, even with line breaks in it.
    std::string notAName =
        " ist kein gültiger Name einer Umgebungsvariable (nur A–Z, a–z, 0–9 und „_“, nicht mit einer Ziffer am Anfang)";
    // A recipe without profiles has no default to fall back on; the message then shows "-" in
    // place of an id.
    test::RecipeText bare;
    test::RecipeText withProfiles{.extra = profiles};
    struct Case {
        test::RecipeText recipe;
        LaunchOptions options;
        std::string message;
    };
    // Rows with two mistakes pin the order of the checks: "ultra" and "x" are both unknown, and
    // the profile is reported. An empty id counts as a choice and is looked up, which leaves two
    // spaces in the message, whereas no id at all means the default. Where graphicsProfiles
    // appears twice in the JSON, the later list is the one in force. The name check refuses "=", a
    // line break and a leading digit.
    const Case cases[] = {
        {bare, {}, "Grafikprofil - gibt es nicht"},
        // The profile is checked first.
        {withProfiles, {.graphicsProfileID = "ultra", .displayPresetID = "x"}, "Grafikprofil ultra gibt es nicht"},
        {withProfiles, {.graphicsProfileID = "", .displayPresetID = "x"}, "Grafikprofil  gibt es nicht"},
        {{.extra = R"(, "graphicsProfiles": [{"id": "a", "title": {}, "components": []}])"},
         {},
         "Anzeige-Preset - gibt es nicht"},
        {withProfiles, {.displayPresetID = "x"}, "Anzeige-Preset x gibt es nicht"},
        {{.extra = profiles + R"(, "graphicsProfiles": [{"id": "a", "title": {}, "components": ["vkd3d@1"]}])"},
         {},
         "Komponente vkd3d@1 ist nicht installiert"},
        {{.via = "origin", .extra = profiles}, {}, "Startart origin wird nicht unterstützt"},
        {{.kind = "origin", .via = "direct", .extra = profiles}, {}, "Direktstart für Store origin nicht möglich"},
        {{.extra = profiles + R"(, "env": {"A": "${nope}"})"}, {}, "Unbekannte Variable ${nope} in „${nope}“"},
        {{.extra = profiles + R"(, "env": {"A=B": "1"})"}, {}, "„A=B“" + notAName},
        {{.extra = profiles + R"(, "env": {"X\n/bin/rm -rf ~\nY": "1"})"}, {}, "„X\n/bin/rm -rf ~\nY“" + notAName},
        {{.extra = profiles + R"(, "env": {"1A": "1"})"}, {}, "„1A“" + notAName},
    };
    // The call is wrapped in a lambda because the matcher has to run it itself in order to catch
    // what it throws; both the type and the exact message must fit.
    for (const Case& c : cases)
        EXPECT_THAT([&] { plan(c.recipe, c.options); }, ThrowsMessage<Error>(c.message)) << c.message;
}

TEST_F(LaunchPlannerTest, SteamGameOnTheExternalLibrary) {
    GameLibraries::save({library}, root);
    // Without an entry for this app id, 1234, nothing would place the game in the external
    // library.
    test::writeFile(library.steamApps() / "appmanifest_1234.acf", "\"StateFlags\" \"4\"");
    fs::create_directories(layout.root());
    // A direct start puts the game's own path in the command, which makes the translation to a
    // Windows drive visible: the library's folder is reached through D: while gameDir keeps the
    // host path.
    LaunchPlan plan = this->plan({.via = "direct", .extra = profiles}, {.graphicsProfileID = "standard"});
    EXPECT_EQ(plan.storeCommand, std::vector<std::string>{R"(D:\SteamLibrary\steamapps\common\Game\game.exe)"});
    EXPECT_EQ(plan.variables["gameDir"], library.steamApps().string() + "/common/Game");
    Recipe recipe = JSONCoding::decode<Recipe>(test::RecipeText{}.json());
    // Without a layout the game is looked for on drive C.
    EXPECT_EQ(gameExecutableWindowsPath(recipe, std::nullopt),
              R"(C:\Program Files (x86)\Steam\steamapps\common\Game\game.exe)");
}

}  // namespace
}  // namespace klt
