/*
 * Builds on disk the folders, links and manifests of an installed game, so that tests can work on
 * real files without a store client or Wine. The base fixture prepares the container and the
 * library, and each derived SetUp calls it first because its links go into folders made there.
 * SetUp installs no game: a test calls install itself and so chooses where the game lies or what
 * the store records about it.
 */
#pragma once

#include "KLTFoundation/JSONCoding.h"
#include "Platform/ChildProcess.h"
#include "RuntimeKit/Sessions/GameSession.h"
#include "RuntimeKit/Sessions/LaunchPlan.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "RuntimeKit/Sessions/SessionWine.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "RuntimeKit/Stores/SharedSteam.h"
#include "Support/GameContainerTest.h"
#include "Support/ProductDatabase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Installed games in a container of the test fixture, for the move and
// uninstall tests: a Steam game in the shared Steam library that the prefix
// links to, and a Battle.net game whose folder "product.db" names. The
// external library is registered and attached; a test detaches it by moving
// its folder away.
namespace klt::test {

struct StoreGameTest : GameContainerTest {
    using GameContainerTest::GameContainerTest;

    std::vector<std::string> lines;
    // Built from the recipe and root of the base class, which are ready before this member. The
    // callback collects the session's messages in lines, declared above it, for tests to compare.
    GameSession session{recipe, root, {}, [this](const std::string& line) { lines.push_back(line); }};
    LaunchPlan plan;
    int plans = 0;  // how often the session's plan was asked for
    // Must be on the same file system as the library, since a rename cannot cross from one to
    // another.
    std::filesystem::path detachedPath = folder / "drive-away";

    // Both functions capture the fixture, so the result must not outlive it. The plan is copied at
    // each request, so a test can change plan after calling this. A request to kill processes
    // fails the test.
    SessionWine wine() {
        return SessionWine{[this] {
                               ++plans;
                               return plan;
                           },
                           [](std::stop_token) { FAIL() << "no process to kill"; }};
    }

    void SetUp() override {
        plan.engine = standInEngine();
        std::filesystem::create_directories(layout.prefix() / "dosdevices");
        std::filesystem::create_directories(layout.driveC() / "Program Files (x86)");
        // The library's folder exists before the library is saved as registered under root.
        std::filesystem::create_directories(library.root());
        GameLibraries::save({library}, root);
    }

    // Moves the parent folder, so the library's root path disappears entirely. attach undoes this
    // and needs a detach before it.
    void detach() { std::filesystem::rename(library.root().parent_path(), detachedPath); }
    void attach() { std::filesystem::rename(detachedPath, library.root().parent_path()); }

    // A process of the prefix that shows `windowsExe` as its program: a copy
    // of sleep inside the container, its argument 0 set.
    ChildProcess startProcess(const std::string& windowsExe) {
        using namespace std::chrono_literals;
        std::filesystem::path program = layout.root() / "bin/sleeper";
        std::filesystem::create_directories(program.parent_path());
        std::filesystem::copy_file("/bin/sleep", program, std::filesystem::copy_options::overwrite_existing);
        // "exec -a" is a bash feature, hence not /bin/sh. $0 carries the Windows path and $1 the
        // program, so "Hades.exe" shows up as C:\Games\Hades.exe. exec replaces the shell, so the
        // returned child is the sleeping process itself. WINEPREFIX in its environment ties it to
        // this prefix.
        ChildProcess child =
            ChildProcess::start({"/bin/bash",
                                 {"-c", "exec -a \"$0\" \"$1\" 30", "C:\\Games\\" + windowsExe, program.string()},
                                 {{"WINEPREFIX", layout.prefix().string()}},
                                 {},
                                 -1});
        // Until exec has run, the process still shows bash's arguments. The wait lasts about 3 s
        // at most and the child is returned even if it was not found by then.
        for (int i = 0; i < 300 && ProcessScanner::find(windowsExe, layout.prefix()).empty(); ++i)
            std::this_thread::sleep_for(10ms);
        return child;
    }
};

struct SteamGameTest : StoreGameTest {
    SteamGameTest()
        : StoreGameTest({.id = "hades",
                         .title = "Hades",
                         .appId = "1145360",
                         .installFolder = "Hades",
                         .executable = "x64/Hades.exe",
                         .gameProcess = "Hades.exe"}) {}

    std::filesystem::path steamRoot() const { return SharedSteam::root(root) / "Program Files"; }
    std::filesystem::path sharedApps() const { return steamRoot() / "steamapps"; }
    // Takes the steamapps folder as an argument, so the same name serves the shared library and
    // the external one.
    std::filesystem::path manifest(const std::filesystem::path& steamApps) const {
        return steamApps / "appmanifest_1145360.acf";
    }

    void SetUp() override {
        StoreGameTest::SetUp();
        writeFile(steamRoot() / "steamapps/libraryfolders.vdf", libraryFolders);
        writeFile(steamRoot() / "config/libraryfolders.vdf", libraryFolders);
        // The link makes C:\Program Files (x86)\Steam lead to the shared Steam folder. Its parent
        // was created by the base SetUp.
        std::filesystem::create_directory_symlink(steamRoot(), layout.driveC() / "Program Files (x86)/Steam");
        writeFile(library.steamLibrary() / "libraryfolder.vdf", "\"libraryfolder\" { \"contentid\" \"42\" }");
        std::filesystem::create_directories(library.steamApps());
    }
    // Pass sharedApps() for a game in the shared library or library.steamApps() for one on the
    // external library. Manifest, game folder and shader cache are laid down together, so a test
    // can check that none is left behind.
    void install(const std::filesystem::path& steamApps) {
        writeFile(manifest(steamApps), "\"AppState\"\n{\n\t\"StateFlags\"\t\t\"4\"\n}\n");
        writeFile(steamApps / "common/Hades/x64/Hades.exe", "exe");
        writeFile(steamApps / "shadercache/1145360/cache.bin", "shader");
    }

    // Backslashes are escaped twice, for C++ and for Steam's format: four here are two in the file
    // and one in the path that is read from it.
    static constexpr const char* libraryFolders =
        "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\"\n\t}\n}\n";
};

struct BattleNetGameTest : StoreGameTest {
    BattleNetGameTest(const std::string& id = "diablo")
        : StoreGameTest({.id = id,
                         .title = "Diablo IV",
                         .kind = "battlenet",
                         .appId = "fenris",
                         .installFolder = "Diablo IV",
                         .executable = "Diablo IV.exe",
                         .via = "battlenet",
                         .gameProcess = "Diablo IV.exe"}) {}

    std::filesystem::path gameDir() const { return layout.driveC() / "Program Files (x86)/Diablo IV"; }
    // Where the folder goes on the library.
    std::filesystem::path copyOnLibrary() const { return library.root() / "Battle.net" / recipe.id / "Diablo IV"; }

    void SetUp() override {
        StoreGameTest::SetUp();
        std::filesystem::create_directory_symlink(library.root(), layout.prefix() / "dosdevices/d:");
        writeFile(layout.driveC() / "Program Files (x86)/Battle.net/Battle.net.exe", "launcher");
    }
    // installPath changes only what product.db records; the files go to gameDir() regardless. A
    // test can thus make the record and the disk disagree.
    void install(const std::string& installPath = "C:\\Program Files (x86)\\Diablo IV") {
        writeFile(layout.driveC() / "ProgramData/Battle.net/Agent/product.db",
                  productDatabase({{"fenris", "Fen", installPath, true, true}}));
        writeFile(gameDir() / "Diablo IV.exe", "exe");
        writeFile(gameDir() / "data/base.idx", "data");
    }
};

}  // namespace klt::test
