/*
 * Builds the surroundings of a klt process and reads back what it called. The constructor writes
 * shell scripts as wine and wineserver, which append their name and arguments to one file that
 * calls() splits into lines. Both klt() and start() go through prepareRun, which saves the current
 * recipe and takes the display from the suite's X server, so they need SetUpTestSuite to have run.
 */
#include "kltTests/GameCommandTest.h"

#include <sstream>

namespace klt::test {

namespace fs = std::filesystem;

std::unique_ptr<Xvfb> GameCommandTest::server_;

GameCommandTest::GameCommandTest()
    : recipe(JSONCoding::decode<Recipe>(RecipeText{.id = "ember", .title = "Ember"}.json())),
      layout(data.game("ember")) {
    recipe.graphicsProfiles = {{.id = "std"}};
    recipe.displayPresets = {{.id = "native", .resolution = "native"}};
    fs::create_directories(work);
    fs::create_directories(home);
    const std::string record = "#!/bin/sh\n{ printf '%s' \"$(basename \"$0\")\"; printf ' %s' \"$@\"; echo; } >> '" +
                               (temp / "calls").string() + "'\n";
    // The loop also ends when the test folder is gone, so a test that never writes "release"
    // leaves no script waiting.
    const std::string hold = "if [ \"$1\" = hold.exe ]; then echo $$ > '" + (temp / "hold.pid").string() +
                             "'; while [ -d '" + temp.path().string() + "' ] && [ ! -e '" +
                             (temp / "release").string() + "' ]; do sleep 0.05; done; fi\n";
    const fs::path bin = data.engines() / "wine@9/bin";
    // With -n a repeated wineboot replaces the link c: itself instead of making a new link inside
    // drive_c.
    makeExecutable(
        writeFile(bin / "wine", record +
                                    "[ \"$1\" = wineboot ] && mkdir -p \"$WINEPREFIX/drive_c/windows/system32\" "
                                    "\"$WINEPREFIX/dosdevices\" && ln -sfn ../drive_c \"$WINEPREFIX/dosdevices/c:\"\n"
                                    "[ \"$1\" = fail.exe ] && exit 3\n" +
                                    hold + "exit 0\n"));
    makeExecutable(writeFile(bin / "wineserver", record));
}

void GameCommandTest::SetUpTestSuite() {
    // Static, so that the folder of the log outlives this call while the server still writes to
    // it.
    static TempFolder logs;
    server_ = std::make_unique<Xvfb>("1920x1080x24", logs / "xvfb.log");
}

void GameCommandTest::TearDownTestSuite() {
    server_.reset();
}

KltResult GameCommandTest::klt(const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& extra) {
    // Entries of extra are assigned last and so win over the common ones.
    std::map<std::string, std::string> environment = prepareRun();
    for (const auto& [name, value] : extra)
        environment[name] = value;
    return runKlt(arguments, environment, work);
}

std::unique_ptr<KltProcess> GameCommandTest::start(const std::vector<std::string>& arguments) {
    return std::make_unique<KltProcess>(KLT_EXE_PATH, arguments, prepareRun(), work);
}

std::map<std::string, std::string> GameCommandTest::prepareRun() const {
    // Written anew for each run, so a change to recipe between two runs reaches the next one.
    writeFile(work / "catalog/games" / recipe.id / "recipe.json",
              JSONCoding::encode(recipe, {.prettyPrinted = true, .sortedKeys = true}));
    return {{"PATH", "/usr/bin:/bin"},
            {"HOME", home.string()},
            {"KLT_DATA_ROOT", data.url().string()},
            {"DISPLAY", server_->display()}};
}

std::vector<std::string> GameCommandTest::calls() const {
    std::vector<std::string> lines;
    // Without a recorded call there is no file yet, which counts as an empty list.
    if (!fs::exists(temp / "calls"))
        return lines;
    std::istringstream text(readFile(temp / "calls"));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace klt::test
