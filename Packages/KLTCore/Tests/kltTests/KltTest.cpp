// The built klt as a child process against a data root of its own.
#include "KLTFoundation/JSONCoding.h"
#include "Platform/Url.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "Support/RecipeText.h"
#include "Support/TempFolder.h"
#include "Support/Xvfb.h"
#include "kltTests/KltRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace klt {
namespace {

namespace fs = std::filesystem;
using test::KltResult;
using ::testing::MatchesRegex;

// The usage text expected byte for byte, except that the host of the standard catalog comes from
// KLT_CATALOG_BASE_URL. It ends without a newline, which the tests append where they compare.
const std::string usageText =
    std::string(
        "klt <befehl> <spiel> [optionen]\n"
        "\n"
        "Befehle:\n"
        "  displays                       Bildschirme anzeigen\n"
        "  check                          Speicher/Swap prüfen (Ruckler-Risiko)\n"
        "  catalog [url|ordner]           signierten Katalog abgleichen (Standard: ") +
    *Url::host(KLT_CATALOG_BASE_URL) +
    ")\n"
    "  plan     <spiel> [--sh]        Startplan (Umgebung, Befehl) anzeigen bzw. als Skript\n"
    "  setup    <spiel>               Prefix anlegen, Store (Steam/Battle.net) installieren, "
    "Spiel übernehmen/installieren\n"
    "  launch   <spiel>               Spiel starten und Sitzung messen (Strg+C beendet sauber)\n"
    "  wine     <spiel> -- <args…>    beliebigen Wine-Befehl im Spiel-Prefix ausführen (z. B. "
    "winecfg)\n"
    "  store    <spiel>               nur den Store öffnen – Steam bzw. Battle.net (Anmeldung, "
    "Updates); auch: steam\n"
    "  link     <spiel>               gemeinsame Stores (Steam, Ubisoft) einhängen, ohne etwas "
    "zu starten\n"
    "  library  [list|add <ordner>|remove <id>]   externe Speicherorte (z. B. SSD) für "
    "Steam-Spiele\n"
    "  move     <spiel> [--to <id>|mac]           installiertes Steam-Spiel auf externen "
    "Speicherort bzw. zurück verschieben\n"
    "  status   <spiel>                           Installationsstand und Speicherort\n"
    "  uninstall <spiel> [--container]            Spieldateien löschen (mit --container auch "
    "Einstellungen/Spielstände)\n"
    "  ps       <spiel>               Prozesse im Prefix anzeigen\n"
    "  stop     <spiel>               alle Prozesse des Prefix beenden\n"
    "\n"
    "<spiel>: Pfad zu recipe.json oder Spiel-ID (sucht in $KLT_CATALOG_DIR bzw. ./catalog)\n"
    "\n"
    "Optionen:\n"
    "  --profile <id>    Grafikprofil (z. B. dx12-d3dmetal, dx11-dxmt)\n"
    "  --preset <id>     Anzeige (native, balanced, performance)\n"
    "  --hud             Metal-HUD einblenden\n"
    "  --debug <kanäle>  WINEDEBUG, z. B. +loaddll\n"
    "  --keep-steam      Steam nach Spielende offen lassen\n"
    "  --interval <s>    Messintervall in Sekunden (Standard 30)\n"
    "  --extern          (setup) Steam-Spiel auf den externen Speicherort installieren";

// A working folder, a home and a data root of the test's own; nothing of the
// caller's environment reaches klt but PATH.
class KltTest : public ::testing::Test {
protected:
    // Entries of `extra` replace a variable of the same name or add a new one. DISPLAY is not
    // among the three defaults, so klt sees an X server only when a test passes one.
    KltResult klt(const std::vector<std::string>& arguments, std::map<std::string, std::string> extra = {}) {
        std::map<std::string, std::string> environment{
            {"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}, {"KLT_DATA_ROOT", data.url().string()}};
        for (auto& [name, value] : extra)
            environment[name] = value;
        return test::runKlt(arguments, environment, work);
    }

    // The failure klt printed, given that nothing else was printed and it exited with 1.
    static std::string failure(const KltResult& result) {
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. The caller still gets the error text to compare when a check here fails.
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, "");
        return result.errors;
    }

    // Members are initialised in the order they are declared, so the folder must stay ahead of the
    // three paths derived from it.
    test::TempFolder temp;
    fs::path work = temp / "work";
    fs::path home = temp / "home";
    DataRoot data{temp / "data"};
    void SetUp() override {
        // The working folder must exist before klt starts, because changing into it is part of the
        // spawn and a missing folder makes that fail.
        fs::create_directories(work);
        fs::create_directories(home);
    }
};

// The session finds the dialog helper beside the running program.
TEST_F(KltTest, TheProgramLiesBesideTheDialogHelper) {
    EXPECT_TRUE(fs::is_regular_file(fs::path(KLT_EXE_PATH).parent_path() / "klt-dialogs.exe"));
}

// Asked for nothing, klt prints the usage on standard output with status 0; after a wrong argument
// the same text follows the error on standard error with status 1.
TEST_F(KltTest, WithoutArgumentsPrintsTheUsageAndSucceeds) {
    const KltResult result = klt({});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, usageText + "\n");
    EXPECT_EQ(result.errors, "");
}

TEST_F(KltTest, ArgumentRulesDecideWhatTheGameArgumentIs) {
    // The file really exists in the working folder. Where a case still reports a missing game, the
    // argument was taken as something else, such as the value of --profile, and not merely looked
    // up in vain.
    const fs::path recipe = test::writeFile(work / "alpha.json", test::RecipeText{.id = "alpha"}.json());
    const std::string unknown = "Fehler: Unbekannter Befehl foo\n\n" + usageText + "\n";
    const std::string missing = "Fehler: Spiel fehlt\n\n" + usageText + "\n";
    // The rows also fix the order of the checks. "foo -- alpha.json" reports the missing game and
    // "foo beta" the missing recipe, though foo is no command: the command is judged only once a
    // recipe was found. "Library" fails because case counts.
    const struct {
        std::vector<std::string> arguments;
        std::string errors;
    } cases[] = {
        {{"launch"}, missing},
        {{"launch", "--profile", "alpha.json"}, missing},
        {{"launch", "--hud", "--hud", "alpha.json"}, "Fehler: Kein Rezept für „--hud“ gefunden\n"},
        {{"foo", "--", "alpha.json"}, missing},
        {{"foo", "alpha.json", "--profile"}, unknown},
        {{"foo", "--preset", "x", "--keep-steam", "alpha.json", "--to", "--sh"}, unknown},
        {{"foo", recipe.string()}, unknown},
        {{"Library", "alpha.json"}, "Fehler: Unbekannter Befehl Library\n\n" + usageText + "\n"},
        {{"foo", "beta"}, "Fehler: Kein Rezept für „beta“ gefunden\n"},
        {{"library", "add"}, "Fehler: Ordner fehlt: klt library add /media/<SSD>\n"},
        {{"library", "remove"}, "Fehler: ID fehlt (klt library list)\n"},
        {{"library", "remove", "ext-1234"},
         "Fehler: Unter der ID „ext-1234“ ist kein externer Speicherort eingetragen (klt library list)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        EXPECT_EQ(failure(klt(c.arguments)), c.errors);
    }
}

// Each place holds a recipe that does not decode, so that the failure names
// the file the lookup took.
TEST_F(KltTest, RecipeLookupTakesTheFirstFileOfItsFourPlaces) {
    // The places are the argument as a path, the catalog in KLT_CATALOG_DIR or else ./catalog, and
    // the one below the home's Documents. Files are taken away or hidden step by step, so each
    // expectation shows which place comes next.
    const fs::path catalogDir = temp / "catalog-dir";
    const fs::path asPath = work / "alpha";
    const fs::path local = work / "catalog/games/alpha/recipe.json";
    const fs::path fromVariable = catalogDir / "games/alpha/recipe.json";
    const fs::path documents = home / "Documents/Kaltris/catalog/games/alpha/recipe.json";
    const auto invalid = [](const fs::path& file) { return "Fehler: Rezept " + file.string() + " ungültig: "; };
    // All four files exist at first, so a wrong order shows up as another file's name in the
    // message.
    for (const fs::path& file : {asPath, local, fromVariable, documents})
        test::writeFile(file, "{}");

    const auto errorsWith = [&](std::map<std::string, std::string> environment) {
        return failure(klt({"plan", "alpha"}, std::move(environment)));
    };
    EXPECT_THAT(errorsWith({}), ::testing::StartsWith(invalid(asPath)));
    fs::remove(asPath);
    // The folder takes the very name of the removed file, so the lookup meets it first and has to
    // pass over it.
    fs::create_directory(asPath);  // a folder is no candidate
    EXPECT_THAT(errorsWith({}), ::testing::StartsWith(invalid(local)));
    // The file in ./catalog is still there, so this shows that the variable takes precedence over
    // it.
    EXPECT_THAT(errorsWith({{"KLT_CATALOG_DIR", catalogDir.string()}}), ::testing::StartsWith(invalid(fromVariable)));
    // Set but empty: the local catalog is "/games/…", which is not there.
    EXPECT_THAT(errorsWith({{"KLT_CATALOG_DIR", ""}}), ::testing::StartsWith(invalid(documents)));
    // The file in ./catalog remains even now, so the failure also shows that an empty variable
    // does not lead back to it.
    fs::remove(documents);
    EXPECT_EQ(errorsWith({{"KLT_CATALOG_DIR", ""}}), "Fehler: Kein Rezept für „alpha“ gefunden\n");
    // A folder is no recipe, also not by way of a catalog place joined to it.
    const fs::path folder = temp / "folder";
    // Joining an absolute path to a catalog folder yields the absolute path alone, so
    // "catalog/games" joined with this folder and "recipe.json" would name exactly this file.
    test::writeFile(folder / "recipe.json", "{}");
    EXPECT_EQ(failure(klt({"plan", folder.string()})), "Fehler: Kein Rezept für „" + folder.string() + "“ gefunden\n");

    // A recipe that decodes is taken: the command is what fails then.
    test::writeFile(fromVariable, test::RecipeText{.id = "alpha"}.json());
    // The unknown command is reported only after the recipe decoded, which proves that the recipe
    // was accepted without starting a game.
    EXPECT_THAT(failure(klt({"foo", "alpha"}, {{"KLT_CATALOG_DIR", catalogDir.string()}})),
                ::testing::StartsWith("Fehler: Unbekannter Befehl foo\n\n"));
}

// The file is valid JSON whose id has the wrong type, so it is the decoding that fails. The
// pattern asks for some reason after the path but leaves its wording open.
TEST_F(KltTest, InvalidRecipeNamesTheDecodingError) {
    test::writeFile(work / "catalog/games/alpha/recipe.json", "{\"id\": 3}");
    const std::string errors = failure(klt({"plan", "alpha"}));
    EXPECT_THAT(errors, MatchesRegex("Fehler: Rezept .*/catalog/games/alpha/recipe.json ungültig: .+\n"));
}

// Inputs that the C++ library would answer in English, or with a crash.
TEST_F(KltTest, BadInputsFailInGermanNamingTheArgument) {
    const fs::path huge = work / "huge.json";
    // 16 << 20 is 16,777,216 bytes, exactly 16 MiB; the one byte more makes the smallest file
    // beyond the limit that the message names.
    test::writeFile(huge, std::string((16 << 20) + 1, ' '));
    const std::string noCatalog = "Fehler: „“ ist weder ein Katalog-Ordner noch eine Katalog-Adresse\n";
    const std::string relativeRoot = "Fehler: KLT_DATA_ROOT muss ein absoluter Pfad sein (auch „~/…“ geht), nicht ";
    // /dev/zero has no end, so it must be refused by its kind before anything tries to read it
    // whole. "~root/k" is refused because only "~/" stands for the home. No recipe alpha exists
    // here, so its rows also show that the catalog address and the data root are checked before
    // the game is looked up.
    const struct {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        std::string errors;
    } cases[] = {
        {{"catalog", ""}, {}, noCatalog},
        {{"install", "alpha", "--from", ""}, {}, noCatalog},
        {{"plan", "/dev/zero"},
         {},
         "Fehler: Rezept /dev/zero ungültig: /dev/zero kann nicht gelesen werden: keine reguläre Datei\n"},
        {{"plan", huge.string()},
         {},
         "Fehler: Rezept " + huge.string() + " ungültig: " + huge.string() +
             " kann nicht gelesen werden: größer als 16 MiB\n"},
        {{"plan", "alpha"}, {{"KLT_DATA_ROOT", "~root/k"}}, relativeRoot + "„~root/k“\n"},
        {{"library"}, {{"KLT_DATA_ROOT", "daten"}}, relativeRoot + "„daten“\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        EXPECT_EQ(failure(klt(c.arguments, c.environment)), c.errors);
    }
}

// Opening a FIFO waits for a writer: the lookup must refuse it at once. The
// writer thread only frees a klt that waits after all.
TEST_F(KltTest, AFifoAsTheRecipeIsRefusedAtOnce) {
    const fs::path fifo = work / "recipe.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto started = std::chrono::steady_clock::now();
    // Waits 150 times 100 ms, so 15 s, in short steps that let the thread stop soon after the
    // jthread's destructor asks it to. O_NONBLOCK makes the open fail instead of waiting when
    // nobody reads the FIFO.
    std::jthread writer([&](std::stop_token stop) {
        for (int i = 0; i < 150 && !stop.stop_requested(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!stop.stop_requested())
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    });
    EXPECT_EQ(failure(klt({"plan", "recipe.json"})), "Fehler: Rezept " + fifo.string() + " ungültig: " + fifo.string() +
                                                         " kann nicht gelesen werden: keine reguläre Datei\n");
    // The limit lies well below the writer's 15 s, so a klt that was only freed by the writer
    // still fails the test.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// A shell keeps the deleted folder in $PWD; klt names it.
TEST_F(KltTest, ADeletedWorkingFolderIsNamed) {
    const fs::path gone = temp / "gone";
    fs::create_directories(gone);
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"plan", "alpha"}, {"catalog", "site"}}) {
        SCOPED_TRACE(arguments.front());
        // "sh" becomes $0 and the doomed folder $1. After the shift "$@" is klt with its
        // arguments, and exec puts klt in the shell's place, so status and output are klt's own.
        // PWD is exported because the environment given to the shell has none.
        std::vector<std::string> shell{"-c", "cd \"$1\" && rmdir \"$1\" && export PWD && shift && exec \"$@\"", "sh",
                                       gone.string(), KLT_EXE_PATH};
        shell.insert(shell.end(), arguments.begin(), arguments.end());
        // The shell of the round before removed the folder, so every round needs it anew.
        fs::create_directories(gone);
        const KltResult result = test::runKlt(
            "/bin/sh", shell,
            {{"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}, {"KLT_DATA_ROOT", data.url().string()}}, work);
        EXPECT_EQ(failure(result), "Fehler: Der Arbeitsordner „" + gone.string() +
                                       "“ existiert nicht mehr – bitte in einen vorhandenen Ordner wechseln\n");
    }
}

TEST_F(KltTest, LibraryWithoutEntriesListsNone) {
    // Words after "library" that are no known subcommand list the entries too, rather than fail.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"library"}, {"library", "list"}, {"library", "anything", "more"}}) {
        const KltResult result = klt(arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, "Keine externen Speicherorte.\n");
        EXPECT_EQ(result.errors, "");
    }
}

TEST_F(KltTest, LibraryAddRefusesAFolderOnTheHomeDevice) {
    // The expected message is about the drive, so the test runs only where the file system itself
    // is accepted. A type that cannot be found out is judged as an empty name.
    if (!Volumes::isSuitableForGames(Volumes::system().fileSystemType(temp.path()).value_or("")))
        GTEST_SKIP() << "the test folder's file system takes no games";
    // The folder lies beside the working folder, so "../ssd" leads to it, and it shares the device
    // of the home. The messages must name the resolved absolute path.
    fs::create_directories(temp / "ssd");
    EXPECT_EQ(failure(klt({"library", "add", "../ssd"})),
              "Fehler: „" + (temp / "ssd").string() +
                  "“ liegt auf dem internen Laufwerk. Bitte einen Ordner auf der externen SSD wählen.\n");
    EXPECT_EQ(failure(klt({"library", "add", "../none"})), "Fehler: " + (temp / "none").string() + " gibt es nicht\n");
    // A refused folder must not leave a list of libraries behind.
    EXPECT_FALSE(fs::exists(data.url() / "libraries.json"));
}

// The home lies in memory (tmpfs), so the test folder's drive counts as external.
TEST_F(KltTest, LibraryAddListAndRemoveAFolderOnAnotherDevice) {
    struct stat shm {};
    struct stat own {};
    // Skips where /dev/shm is missing and where the test folder lies on that same device, as the
    // home would then not be on another one.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(temp.path().c_str(), &own) != 0 || shm.st_dev == own.st_dev)
        GTEST_SKIP() << "no second device for a home folder";
    // /dev/shm is shared by all programs, so the home borrows the name of the test's own folder.
    const fs::path memoryHome = fs::path("/dev/shm") / temp.path().filename();
    fs::create_directories(memoryHome);
    const std::map<std::string, std::string> environment{{"HOME", memoryHome.string()}};
    fs::create_directories(temp / "ssd");

    const KltResult added = klt({"library", "add", "../ssd/"}, environment);
    // Removed before the first ASSERT, which would leave the test and the folder behind in memory.
    fs::remove_all(memoryHome);
    ASSERT_EQ(added.status, 0) << added.errors;
    // Reads the list back from the data root, so the test covers what was stored and not only what
    // was printed. The path ends in "Kaltris", a folder below the given one.
    const std::vector<ExternalLibrary> libraries = GameLibraries::load(data);
    ASSERT_EQ(libraries.size(), 1u);
    const ExternalLibrary& library = libraries.front();
    EXPECT_EQ(library.path, (temp / "ssd/Kaltris").string());
    EXPECT_EQ(added.output, "✓ " + library.name + ": " + library.path + " – in Spielen als D:\\SteamLibrary\n");

    // This run and the removal use the fixture's usual home, on the same device as the library:
    // the rule about the internal drive concerns adding only.
    const KltResult listed = klt({"library"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_THAT(listed.output,
                MatchesRegex(library.id + "  .*  " + library.path + "  \\(D:\\\\SteamLibrary, [0-9]+ GB frei\\)\n"));

    const KltResult removed = klt({"library", "remove", library.id});
    EXPECT_EQ(removed.status, 0);
    EXPECT_EQ(removed.output, "✓ entfernt (Spieldateien bleiben auf dem Laufwerk)\n");
    EXPECT_TRUE(GameLibraries::load(data).empty());
    // Removing forgets the entry but must leave the folder with the games alone.
    EXPECT_TRUE(fs::is_directory(library.steamApps()));
}

TEST_F(KltTest, LibraryOnADetachedDriveIsListedAsNotAttached) {
    // Writes the entry directly, because adding needs a folder that exists. The letter "d" appears
    // as "D:" in the list, and the note about the drive stands where the free space would be.
    GameLibraries::save({{"ext-0badf00d", "Spiele-SSD", "/media/none/Kaltris", "0BADF00D-0000", "d"}}, data);
    const KltResult result = klt({"library", "list"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "ext-0badf00d  Spiele-SSD  /media/none/Kaltris  (D:\\SteamLibrary, nicht angesteckt)\n");
}

TEST_F(KltTest, CheckPrintsTheFiguresAndEndsWithTheVerdict) {
    const KltResult result = klt({"check", "ignored"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "");
    // A figure line, any number of lines with a size, then the verdict: either the line without
    // warnings or one or more warnings, never both. Sizes fill four places before the point, as in
    // "   1.5 GB", and a "?" may stand for the free percentage.
    EXPECT_THAT(
        result.output,
        MatchesRegex("Speicher [0-9]+ GB, frei laut Linux ([0-9]+|\\?) %, Swap [0-9]+\\.[0-9]/[0-9]+\\.[0-9] GB\n"
                     "(  [ 0-9]{4}\\.[0-9] GB  [^\n]+\n)*"
                     "(✓ Keine Warnungen\n|(⚠︎ [^\n]+\n)+)"));
}

// A missing X server is no failure here: the status is 0 and both streams stay empty.
TEST_F(KltTest, DisplaysWithoutAnXServerPrintsNothing) {
    const KltResult result = klt({"displays"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "");
}

TEST_F(KltTest, DisplaysListsTheScreenOfAnXServer) {
    // The server must outlive the klt run below, so it is held in a variable until the test ends.
    // Points and pixels are expected to be equal; the refresh rate is left open.
    test::Xvfb server("1280x800x24", temp / "xvfb.log");
    const KltResult result = klt({"displays"}, {{"DISPLAY", server.display()}});
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.output, MatchesRegex("• Display [0-9]+: 1280×800 Punkte, 1280×800 Pixel, [0-9]+ Hz\n"));
}

}  // namespace
}  // namespace klt
