// klt move and uninstall killed with SIGKILL at every deletion, rename and
// link they make, then run again: the game ends up whole in exactly one place
// with nothing of it left at the other, the second run says what it finished,
// and a setup afterwards works. The library is a loop-mounted ext4 drive.
#include "Platform/Files.h"
#include "RuntimeKit/Sessions/GameUninstall.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "RuntimeKit/Stores/SharedSteam.h"
#include "RuntimeKit/Stores/Stores.h"
#include "Support/Drives.h"
#include "Support/ProductDatabase.h"
#include "kltTests/GameCommandTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

namespace klt {
namespace {

namespace fs = std::filesystem;

// One command line and the places of the game before and after it. The same arguments serve for
// the uninterrupted run, for each killed run and for the run that finishes the work.
struct Scenario {
    std::string store;  // "steam" or "battlenet"
    std::string from;  // where the game is at first: "mac" or "T7"
    std::vector<std::string> arguments;
    std::string expected;  // where it is in the end: "mac", "T7" or "" for nowhere
};

// GoogleTest finds this through the namespace of Scenario and prints the parameter as readable
// text, such as "steam from mac: move ember --to T7", instead of its bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.store << " from " << scenario.from << ":";
    for (const std::string& argument : scenario.arguments)
        *out << " " << argument;
}

// prepare() sets up the starting state, killedAt() gives the environment that logs or kills,
// snapshot() tells whether a run changed files, and expectTheEnd() judges the result through
// whole() and holdsAnything(). As a member of the derived class, drive is destroyed before the
// temp folder of the base that holds its image and mount point.
struct InterruptedMoveUninstallTest : test::GameCommandTest, ::testing::WithParamInterface<Scenario> {
    fs::path mountPoint = temp / "drive";
    std::unique_ptr<test::LoopDrive> drive;
    ExternalLibrary library;
    fs::path sharedApps = SharedSteam::root(data) / "Program Files/steamapps";
    fs::path gameDir = layout.driveC() / "Program Files (x86)/Ember";

    void SetUp() override {
        drive = std::make_unique<test::LoopDrive>(
            temp / "drive.img", mountPoint, "6b0c2f4e-7d1a-4e8b-9c3f-2a5d8e1f0b74", "T7", std::uintmax_t{5} << 28);
        // A skip in SetUp returns at once and keeps the test body from running, so nothing below
        // works on an unmounted folder.
        if (!drive->mounted())
            GTEST_SKIP() << "mounting an ext4 image needs root and loop devices";
        library = GameLibraries::add(mountPoint, data, false);
        // The Steam scenarios keep the recipe of the base class. These values must fit what
        // prepare() writes: "fenris" is the product in product.db, and Ember/Ember.exe is the
        // game's folder and program. klt sees them because each run writes the recipe first.
        if (GetParam().store == "battlenet") {
            recipe.store.kind = "battlenet";
            recipe.store.appId = "fenris";
            recipe.store.installFolder = "Ember";
            recipe.store.executable = "Ember.exe";
        }
    }

    fs::path libraryCopy() const { return library.root() / "Battle.net/ember/Ember"; }

    // A container with the game at `where`, and nothing of the game elsewhere.
    void prepare(const std::string& where) {
        // A killed run can leave files at either place or a half-removed container, so all of it
        // goes before each step; otherwise one step would start from the remains of the step
        // before.
        fs::remove_all(layout.root());
        fs::remove_all(GameUninstall::removalPath(layout));
        fs::remove_all(sharedApps);
        fs::remove_all(library.steamApps());
        fs::remove_all(library.root() / "Battle.net");
        fs::create_directories(layout.prefix() / "dosdevices");
        // The target is relative to dosdevices, so it leads to drive_c beside it. The link may be
        // made before drive_c exists.
        fs::create_directory_symlink("../drive_c", layout.prefix() / "dosdevices/c:");
        fs::create_directories(layout.driveC() / "windows/system32");
        fs::create_directories(layout.driveC() / "Program Files (x86)");
        fs::create_directories(library.steamApps());
        if (GetParam().store == "steam") {
            fs::path steamRoot = sharedApps.parent_path();
            // The file itself needs doubled backslashes, hence four in the source for each one in
            // the Windows path.
            const std::string folders =
                "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\"\n\t}\n}\n";
            test::writeFile(sharedApps / "libraryfolders.vdf", folders);
            test::writeFile(steamRoot / "config/libraryfolders.vdf", folders);
            // The container's Steam folder is a link to the shared one, so a game at "mac" lies in
            // sharedApps and not in the container.
            fs::create_directory_symlink(steamRoot, layout.driveC() / "Program Files (x86)/Steam");
            // Both places get the same layout: manifest, game folder and shader cache. whole()
            // asks for these very files and sizes, so a change here needs one there.
            const fs::path apps = where == "mac" ? sharedApps : library.steamApps();
            test::writeFile(apps / "appmanifest_1234.acf", "\"AppState\"\n{\n\t\"StateFlags\"\t\t\"4\"\n}\n");
            test::writeFile(apps / "common/Game/game.exe", "exe");
            test::writeFile(apps / "common/Game/data/a.pak", std::string(5000, 'a'));
            test::writeFile(apps / "shadercache/1234/cache.bin", "shader");
            return;
        }
        // The database names the C: path even for a game on T7. The path still holds there,
        // because gameDir is then a link to the copy in the library.
        test::writeFile(layout.driveC() / "ProgramData/Battle.net/Agent/product.db",
                        test::productDatabase({{"fenris", "Fen", "C:\\Program Files (x86)\\Ember", true, true}}));
        const fs::path folder = where == "mac" ? gameDir : libraryCopy();
        test::writeFile(folder / "Ember.exe", "exe");
        test::writeFile(folder / "data/base.idx", std::string(5000, 'd'));
        if (where == "T7")
            fs::create_directory_symlink(libraryCopy(), gameDir);
    }

    // Whether the game lies whole at the place, and whether anything of it lies there at all.
    bool whole(const std::string& where) const {
        if (GetParam().store == "steam") {
            const fs::path apps = where == "mac" ? sharedApps : library.steamApps();
            return fs::exists(apps / "appmanifest_1234.acf") &&
                   test::readFile(apps / "common/Game/game.exe") == "exe" &&
                   fs::file_size(apps / "common/Game/data/a.pak") == 5000 &&
                   fs::exists(apps / "shadercache/1234/cache.bin");
        }
        // The game's folder must be a link for "T7" and a real folder for "mac": a link left
        // behind after a move to "mac" gives true != false and fails. The checks on the files
        // follow the link, so a link to nowhere fails as well.
        const bool linked = Files::linkTarget(gameDir).has_value();
        if (linked != (where == "T7") || !fs::exists(gameDir / "Ember.exe"))
            return false;
        return fs::file_size(gameDir / "data/base.idx") == 5000;
    }
    bool holdsAnything(const std::string& where) const {
        std::vector<fs::path> entries;
        if (GetParam().store == "steam") {
            const fs::path apps = where == "mac" ? sharedApps : library.steamApps();
            for (const char* name : {"appmanifest_1234.acf", "common/Game", "shadercache/1234"}) {
                entries.push_back(apps / name);
                // The name with ".klt-move" counts as a leftover too, for instance
                // common/Game.klt-move, so six paths are looked at.
                entries.push_back(apps / (std::string(name) + ".klt-move"));
            }
        } else if (where == "mac") {
            // A link at gameDir belongs to a game that lies in the library, so the bare name
            // counts for "mac" only when it is no link. The two suffixed names count in either
            // case.
            for (const char* suffix : {"", ".klt-old", ".klt-move"})
                if (!(suffix[0] == '\0' && Files::linkTarget(gameDir)))
                    entries.push_back(gameDir.string() + suffix);
        } else {
            entries = {libraryCopy(), libraryCopy().string() + ".klt-move"};
        }
        return std::any_of(entries.begin(), entries.end(),
                           [](const fs::path& path) { return Files::existsOrIsLink(path); });
    }

    // Every entry of the game's places; the logs and the remembered library are not the game's files.
    std::string snapshot() const {
        // One line per entry with its path and size, where anything but a regular file has size 0.
        // A change of content that keeps the size does not show.
        std::ostringstream text;
        for (const fs::path& root : {data.url() / "Games", sharedApps, library.root()}) {
            std::error_code error;
            // A root that does not exist sets error and adds nothing instead of throwing. Linked
            // folders are listed but not entered, so the library's files appear once, under their
            // own root.
            for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
                if (it->path().string().find("/logs") == std::string::npos &&
                    it->path().filename().string().find("storage.json") == std::string::npos)
                    text << it->path().string() << " " << (it->is_regular_file() ? it->file_size() : 0) << "\n";
        }
        return text.str();
    }

    // Step 0 kills nothing and has the steps logged to steps.log; a step from 1 on names the one
    // to be killed at. klt() lays these variables over its usual environment.
    std::map<std::string, std::string> killedAt(int step) const {
        // AddressSanitizer refuses to start when another preloaded library comes before its
        // runtime, unless the link order check is off.
        std::map<std::string, std::string> environment{{"LD_PRELOAD", KLT_STEP_KILLER_PATH},
                                                       {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"},
                                                       {"KLT_KILL_BELOW", temp.path().string()}};
        if (step > 0)
            environment["KLT_KILL_AT"] = std::to_string(step);
        else
            environment["KLT_KILL_LOG"] = (temp / "steps.log").string();
        return environment;
    }

    bool removesTheContainer() const {
        return std::count(GetParam().arguments.begin(), GetParam().arguments.end(), "--container") > 0;
    }

    // With no expected place, both must be empty of the game. Otherwise it must be whole at one
    // and have left nothing at the other, so a copy that stayed behind fails just like a lost
    // file.
    void expectTheEnd(const std::string& context) {
        SCOPED_TRACE(context);
        const std::string& expected = GetParam().expected;
        const bool containerGoes = removesTheContainer();
        if (expected.empty()) {
            EXPECT_FALSE(holdsAnything("mac"));
            EXPECT_FALSE(holdsAnything("T7"));
        } else {
            EXPECT_TRUE(whole(expected));
            EXPECT_FALSE(holdsAnything(expected == "mac" ? "T7" : "mac"));
        }
        if (containerGoes) {
            // Both the container and the path it is removed through must be gone, or a removal
            // stopped half-way would pass as finished.
            EXPECT_FALSE(Files::existsOrIsLink(layout.root()));
            EXPECT_FALSE(Files::existsOrIsLink(GameUninstall::removalPath(layout)));
        }
        // The library belongs to the drive and not to the game, so its folder has to outlast even
        // an uninstall.
        EXPECT_TRUE(fs::is_directory(library.root()));
    }
};

// First comes a run without a kill, whose log gives the number of steps. Then, for each step, the
// starting state is made anew, the command is killed there and run again, and the end must be the
// same as without a kill. A setup at last shows that the container is usable.
TEST_P(InterruptedMoveUninstallTest, KilledAtEveryStepTheNextRunFinishes) {
    const Scenario& scenario = GetParam();
    prepare(scenario.from);
    const test::KltResult whole = klt(scenario.arguments, killedAt(0));
    ASSERT_EQ(whole.status, 0) << whole.output << whole.errors;
    expectTheEnd("without a kill");
    std::istringstream log(test::readFile(temp / "steps.log"));
    std::vector<std::string> steps;
    for (std::string line; std::getline(log, line);)
        steps.push_back(line);
    // With no steps logged the loop below would not run once and the test would pass without a
    // single kill.
    ASSERT_FALSE(steps.empty());

    // Steps count from 1 and the log lines from 0: step 1 is described by steps[0].
    for (size_t step = 1; step <= steps.size(); ++step) {
        const std::string context = "killed before " + steps[step - 1];
        SCOPED_TRACE(context);
        prepare(scenario.from);
        const test::KltResult killed = klt(scenario.arguments, killedAt(int(step)));
        // Status -1 shows that the signal ended klt. A run that got through would make the rest of
        // this round prove nothing about recovery.
        ASSERT_EQ(killed.status, -1) << killed.output << killed.errors;
        if (scenario.arguments.front() == "move") {
            // What the app shows after the kill: the game installed, wherever it is.
            EXPECT_TRUE(Stores::installState(recipe, layout).installed);
        }
        if (removesTheContainer()) {
            // A setup right after the kill mends or finishes the half-removed container first.
            const test::KltResult setup = klt({"setup", "ember"});
            EXPECT_EQ(setup.status, 0) << setup.output << setup.errors;
            EXPECT_TRUE(Files::existsOrIsLink(layout.prefix() / "dosdevices/c:"));
        }
        // Taken after the setup above, so that only changes by the second run count.
        const std::string before = snapshot();
        const test::KltResult again = klt(scenario.arguments);
        EXPECT_EQ(again.status, 0) << again.errors;
        EXPECT_EQ(again.errors, "");
        // A kill can come so late that nothing is left to do; only a run that still changes files
        // has to say so.
        if (snapshot() != before) {
            EXPECT_NE(again.output, "") << "the second run changed files without a word";
        }
        expectTheEnd(context);
        const test::KltResult setup = klt({"setup", "ember"});
        EXPECT_EQ(setup.status, 0) << setup.output << setup.errors;
        EXPECT_TRUE(Files::existsOrIsLink(layout.prefix() / "dosdevices/c:"));
        // A failed EXPECT does not leave the loop, so this ends it at the first bad step, while
        // the trace still names that step.
        if (HasFailure())
            break;
    }
}

// Each store is moved in both directions. The uninstalls swap the starting places: Steam goes with
// its container from T7 and without it from mac, Battle.net the other way round.
INSTANTIATE_TEST_SUITE_P(MovesAndUninstalls, InterruptedMoveUninstallTest,
                         ::testing::Values(Scenario{"steam", "mac", {"move", "ember", "--to", "T7"}, "T7"},
                                           Scenario{"steam", "T7", {"move", "ember", "--to", "mac"}, "mac"},
                                           Scenario{"steam", "mac", {"uninstall", "ember"}, ""},
                                           Scenario{"steam", "T7", {"uninstall", "ember", "--container"}, ""},
                                           Scenario{"battlenet", "mac", {"move", "ember", "--to", "T7"}, "T7"},
                                           Scenario{"battlenet", "T7", {"move", "ember", "--to", "mac"}, "mac"},
                                           Scenario{"battlenet", "T7", {"uninstall", "ember"}, ""},
                                           Scenario{"battlenet", "mac", {"uninstall", "ember", "--container"}, ""}),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             // Gives names such as steam_uninstall_from_T7_withContainer.
                             // GoogleTest takes letters, digits and underscores here, so
                             // "--container" cannot be used as it stands.
                             std::string name =
                                 info.param.store + "_" + info.param.arguments.front() + "_from_" + info.param.from;
                             if (info.param.arguments.back() == "--container")
                                 name += "_withContainer";
                             return name;
                         });

}  // namespace
}  // namespace klt
