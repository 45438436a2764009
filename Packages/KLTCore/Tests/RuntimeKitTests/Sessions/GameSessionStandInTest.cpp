// The session against a stand-in engine whose wine and wineserver record
// each call (working folder, arguments, environment) instead of running Wine.
#include "RuntimeKit/Sessions/GameSession.h"

#include "RecipeEngine/Journal.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "RuntimeKit/Stores/SharedSteam.h"
#include "RuntimeKit/Stores/StoreAdapter.h"
#include "Support/GameContainerTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace klt {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// One recorded start of the stand-in wine or wineserver.
struct Call {
    std::string program;  // "wine" or "wineserver"
    std::string cwd;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
};

// Counts the store installs of the setup run.
struct CountingStore : StoreAdapter {
    // Mutable because installGame is const in the interface and still has to count.
    mutable int installs = 0;
    std::string kind() const override { return "steam"; }
    // The answer stays false even after installGame ran, so this store never reports an earlier
    // install; what a repeated setup does shows in the count alone.
    bool isGameInstalled(GameSession&, const LaunchPlan&) const override { return false; }
    void installGame(GameSession& session, const LaunchPlan&, std::stop_token) const override {
        ++installs;
        session.log()("      installiert");
    }
};

// Ties the session to two shell scripts in place of the engine. Each script appends a record to
// the file calls, takeCalls turns the records not yet read into Call values, and lines collects
// what the session logs. Tests change recipe first and then call session().
struct GameSessionStandInTest : test::GameContainerTest {
    GameSessionStandInTest() : GameContainerTest({.id = "ember", .title = "Ember"}) {
        recipe.graphicsProfiles = {{.id = "std"}};
        recipe.displayPresets = {{.id = "native", .resolution = "native"}};
        // wineboot makes system32 and drive C:; a run of "fail.exe" fails until the file "mended" exists.
        std::string record =
            "{ echo \"program=$0\"; echo \"cwd=$(pwd)\"; for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; "
            "env | sort | sed 's/^/env=/'; echo --; } >> '" +
            calls.string() + "'\n";
        // The default initialisers of calls and the other members have run before this body, so
        // the scripts can carry the path of the record file as fixed text.
        fs::path engine = root.engines() / "wine@9/bin";
        // The record is written before the script acts on its first argument, so a failing
        // fail.exe (exit code 3) is recorded just like a call that succeeds.
        test::makeExecutable(test::writeFile(
            engine / "wine", "#!/bin/sh\n" + record +
                                 "[ \"$1\" = wineboot ] && mkdir -p \"$WINEPREFIX/drive_c/windows/system32\" "
                                 "\"$WINEPREFIX/dosdevices\" && ln -sfn ../drive_c \"$WINEPREFIX/dosdevices/c:\"\n"
                                 "[ \"$1\" = fail.exe ] && [ ! -e '" +
                                 (folder / "mended").string() + "' ] && exit 3\nexit 0\n"));
        // This script does nothing but record: "-w" returns at once, and "-k" ends no process.
        // Tests that start a process of their own must kill it themselves.
        test::makeExecutable(test::writeFile(engine / "wineserver", "#!/bin/sh\n" + record));
    }

    // Builds a new session from the recipe as it is at the call. What a later session knows of an
    // earlier one has to come from the disk, which the tests of journal and registry import rely
    // on. The log callback points into the fixture, so the session must not outlive it.
    GameSession session() {
        GameSession made(recipe, root, {}, [this](const std::string& line) { lines.push_back(line); });
        // One fixed display with as many pixels as points (1920 x 1080) keeps the results
        // independent of the screens of the machine that runs the test.
        made.setDisplays([] {
            return std::vector<Displays::Info>{{.id = 1,
                                                .isMain = true,
                                                .pointWidth = 1920,
                                                .pointHeight = 1080,
                                                .pixelWidth = 1920,
                                                .pixelHeight = 1080}};
        });
        return made;
    }

    // The calls recorded since the last look.
    std::vector<Call> takeCalls() {
        std::vector<Call> result;
        // Records of programs still running are taken once complete.
        std::string all = fs::exists(calls) ? test::readFile(calls) : "";
        // Finds the end of the last complete record. With consumed at 40 and the last "--" line at
        // 90, end becomes 93, past the three characters of the terminator. If nothing complete was
        // added, the search finds no terminator or only the one at consumed - 3, and end stays at
        // consumed, so the text below is empty.
        size_t end = all.rfind("--\n");
        end = end == std::string::npos || end < consumed ? consumed : end + 3;
        std::istringstream text(all.substr(consumed, end - consumed));
        // An incomplete record behind end stays in the file and is read by a later look, once its
        // terminator is there.
        consumed = end;
        // Lives outside the loop because a record spans many lines; it fills up until the "--"
        // line closes it.
        Call call;
        for (std::string line; std::getline(text, line);) {
            if (line == "--") {
                // Hands over the finished call and leaves an empty one, so arguments and variables
                // do not carry over into the next record.
                result.push_back(std::exchange(call, {}));
            } else if (line.starts_with("program=")) {
                // The scripts record $0, the path they were started by; the file name alone tells
                // wine from wineserver.
                call.program = fs::path(line.substr(8)).filename();
            } else if (line.starts_with("cwd=")) {
                call.cwd = line.substr(4);
            } else if (line.starts_with("arg=")) {
                call.arguments.push_back(line.substr(4));
            } else if (line.starts_with("env=")) {
                // Splits at the first equals sign after the prefix, so a value may contain more of
                // them: "env=A=b=c" gives the name "A" and the value "b=c".
                size_t equals = line.find('=', 4);
                call.environment[line.substr(4, equals - 4)] = line.substr(equals + 1);
            }
        }
        return result;
    }

    // Joins program and arguments for one comparison, for example {"wine", "wineboot", "--init"}.
    static std::vector<std::string> commandLine(const Call& call) {
        std::vector<std::string> words{call.program};
        words.insert(words.end(), call.arguments.begin(), call.arguments.end());
        return words;
    }

    fs::path calls = folder / "calls";
    // Offset in bytes into calls up to which records were taken. It only grows, so the file must
    // not be shortened during a test.
    size_t consumed = 0;
    std::vector<std::string> lines;
};

// A new prefix gets wineboot, the wait for idle and the registry import, all
// with the plan's environment; a second call only imports the registry again.
TEST_F(GameSessionStandInTest, EnsurePrefixRunsWinebootOnceAndImportsTheRegistry) {
    GameSession game = session();
    game.ensurePrefix();
    std::vector<Call> first = takeCalls();
    // Wine shows the host's root folder as drive Z:, so the expected argument is the host path
    // with that drive in front and backslashes for slashes.
    std::string file = "Z:" + (layout.tmp() / "klt-settings.reg").string();
    std::replace(file.begin(), file.end(), '/', '\\');
    // ASSERT, because the lines below index into the vector and must not run with fewer calls.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_THAT(commandLine(first[0]), ElementsAre("wine", "wineboot", "--init"));
    // The first call runs in the container's root, since drive C: comes into being only through
    // wineboot; the import further down already runs in drive C:.
    EXPECT_EQ(first[0].cwd, layout.root().string());
    EXPECT_THAT(commandLine(first[1]), ElementsAre("wineserver", "-w"));
    EXPECT_THAT(commandLine(first[2]), ElementsAre("wine", "regedit", "/S", file));
    EXPECT_EQ(first[2].cwd, layout.driveC().string());
    for (const Call& call : first) {
        EXPECT_EQ(call.environment.at("WINEPREFIX"), layout.prefix().string());
        EXPECT_EQ(call.environment.at("HOME"), layout.home().string());
    }
    EXPECT_EQ(lines, std::vector<std::string>{"Lege Wine-Prefix an …"});
    for (const char* folderName : {"home/Documents", "logs", "cache", "shader-cache", "tmp", "downloads"})
        EXPECT_TRUE(fs::is_directory(layout.root() / folderName)) << folderName;
    std::string log = test::readFile(layout.logs() / "wine-setup.log");
    EXPECT_THAT(log, HasSubstr(" wineboot --init\n"));
    EXPECT_THAT(log, HasSubstr(" regedit /S " + file + "\n"));

    game.ensurePrefix();
    std::vector<Call> second = takeCalls();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_THAT(commandLine(second[0]), ElementsAre("wine", "regedit", "/S", file));
    EXPECT_EQ(lines.size(), 1u);
}

// A launch imports the registry only when its text differs from the last
// import into this prefix; a prefix made anew is always imported into.
TEST_F(GameSessionStandInTest, LaunchImportsTheRegistryOnlyWhenItChanged) {
    auto regedits = [this] {
        // Each look takes the calls away, so a count covers just the time since the previous one.
        // The local vector hides the fixture's member calls.
        std::vector<Call> calls = takeCalls();
        return std::count_if(calls.begin(), calls.end(),
                             [](const Call& call) { return call.arguments.at(0) == "regedit"; });
    };
    // Every step uses a session of its own, so the knowledge of the last import cannot sit in the
    // session object.
    session().ensurePrefix();
    EXPECT_EQ(regedits(), 1);
    session().prepareLaunch();
    EXPECT_EQ(regedits(), 0);

    // Another Windows version changes the text of the registry file, which calls for one import
    // and, on the next launch, none.
    recipe.prefix.windowsVersion = "win11";
    session().prepareLaunch();
    EXPECT_EQ(regedits(), 1);
    session().prepareLaunch();
    EXPECT_EQ(regedits(), 0);

    // The recipe and so the registry text stay the same here; only the prefix is new. A record of
    // the last import that outlived the prefix would wrongly suppress this one.
    fs::remove_all(layout.prefix());
    // Makes by hand the folders that wineboot would make, so the new prefix exists without any
    // import into it.
    fs::create_directories(layout.driveC() / "windows/system32");
    session().prepareLaunch();
    EXPECT_EQ(regedits(), 1);
}

// The registry file is the plan's text, then the Windows version block for win10 and win11 only.
TEST_F(GameSessionStandInTest, RegistryFileEndsWithTheWindowsVersionBlock) {
    // Both versions share this part: major version 0x0a is 10 for win11 too, and the cases below
    // differ only in the build number, 19045 or 22631.
    const std::string head =
        "\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion]\n"
        "\"CurrentVersion\"=\"6.3\"\n"
        "\"CurrentMajorVersionNumber\"=dword:0000000a\n"
        "\"CurrentMinorVersionNumber\"=dword:00000000\n";
    struct Case {
        std::string version, block;
    } cases[] = {
        {"win7", ""},
        {"win10",
         head + "\"CurrentBuild\"=\"19045\"\n\"CurrentBuildNumber\"=\"19045\"\n\"ProductName\"=\"Windows 10 Pro\"\n"},
        {"win11",
         head + "\"CurrentBuild\"=\"22631\"\n\"CurrentBuildNumber\"=\"22631\"\n\"ProductName\"=\"Windows 10 Pro\"\n"},
    };
    for (const Case& c : cases) {
        recipe.prefix.windowsVersion = c.version;
        GameSession game = session();
        LaunchPlan plan = game.plan();
        game.applyRegistry(plan);
        // Compares the whole file, so the block must come last and, for win7, nothing may follow
        // the plan's text.
        EXPECT_EQ(test::readFile(layout.tmp() / "klt-settings.reg"), plan.registryFile() + c.block) << c.version;
    }
}

// Runs one recipe three times: the first run breaks off at step 3, the second picks up there, and
// the third finds everything done and still goes to the store.
TEST_F(GameSessionStandInTest, SetupResumesThroughTheJournal) {
    recipe.setup = {
        Action::INISet{.file = "${drive_c}/game/settings.ini", .section = "Video", .key = "VSync", .value = "0"},
        Action::Run{.exe = "${drive_c}/setup/setup.exe", .args = {"/S", "${win.user}"}},
        Action::Run{.exe = "fail.exe"},
        Action::StoreInstallGame{},
    };
    CountingStore store;
    GameSession game = session();
    EXPECT_THAT([&] { game.setup(store); }, ThrowsMessage<ProcessRunner::Failure>(HasSubstr("fail.exe")));
    EXPECT_EQ(store.installs, 0);
    // A superset check, because the session logs other messages as well, such as the one about the
    // new prefix.
    EXPECT_THAT(lines, ::testing::IsSupersetOf({"  [1/4] ini.set …", "  [2/4] run …", "  [3/4] run …"}));
    std::vector<Call> runs;
    // Keeps the programs of the recipe and drops the session's own calls, whose first argument is
    // a bare word or an option such as "wineboot" or "-w".
    for (const Call& call : takeCalls())
        if (call.arguments.size() > 0 && call.arguments[0].ends_with(".exe"))
            runs.push_back(call);
    // Both setup.exe and the failed fail.exe were started; the store step behind them was not
    // reached, as the install count of 0 shows.
    ASSERT_EQ(runs.size(), 2u);
    std::string setupExe = "Z:" + (layout.driveC() / "setup/setup.exe").string();
    std::replace(setupExe.begin(), setupExe.end(), '/', '\\');
    // The variable ${win.user} in an argument is replaced before the start, here by "crossover".
    EXPECT_THAT(runs[0].arguments, ElementsAre(setupExe, "/S", "crossover"));

    // From now on the script lets fail.exe succeed, so the same step can be tried again.
    test::writeFile(folder / "mended", "");
    lines.clear();
    game.setup(store);
    EXPECT_EQ(store.installs, 1);
    std::vector<std::string> steps;
    for (const std::string& line : lines)
        if (line.starts_with("  ["))
            steps.push_back(line);
    // Steps 1 and 2 are skipped as done. Step 3 runs again because a failed step is not entered as
    // completed, and only after it does the store get its turn.
    EXPECT_THAT(steps, ElementsAre("  [1/4] ini.set – bereits erledigt", "  [2/4] run – bereits erledigt",
                                   "  [3/4] run …", "  [4/4] store.installGame …"));

    lines.clear();
    game.setup(store);
    // The store step is not skipped like the others: a further setup calls installGame again and
    // the count goes from 1 to 2.
    EXPECT_EQ(store.installs, 2);
    EXPECT_THAT(lines, ::testing::Contains("  [4/4] store.installGame …"));
    // The setting stands there once, with no second section or key after three runs.
    EXPECT_EQ(test::readFile(layout.driveC() / "game/settings.ini"), "[Video]\nVSync=0\n");
}

// The Steam installer of a Steam game is skipped once the prefix reaches a
// Steam client; the rule looks at the program as written, in any letter case.
TEST_F(GameSessionStandInTest, SteamInstallerIsSkippedWithTheSharedSteam) {
    // An empty file is enough here to make the shared Steam count as installed.
    test::writeFile(SharedSteam::root(root) / "Program Files/steam.exe", "");
    struct Case {
        std::string kind, exe;
        bool skipped;
    } cases[] = {
        {"steam", "${downloads}/SteamSetup.exe", true},
        {"steam", "${downloads}/STEAMSETUP.EXE", true},
        {"steam", "${downloads}/SteamSetup(1).exe", false},
        {"battlenet", "${downloads}/SteamSetup.exe", false},
    };
    for (const Case& c : cases) {
        recipe.store.kind = c.kind;
        recipe.setup = {Action::Run{.exe = c.exe}};
        // The cases share one container. Without this the journal of the previous case would still
        // be there when the next one starts.
        fs::remove(layout.journal());
        lines.clear();
        CountingStore store;
        session().setup(store);
        // The step's message is the last one logged, after those about the prefix.
        std::string step = lines.empty() ? "" : lines.back();
        bool ran = false;
        for (const Call& call : takeCalls())
            ran = ran || (!call.arguments.empty() && call.arguments[0].ends_with(".exe"));
        // The skip needs both the store kind "steam" and the exact file name apart from letter
        // case: "SteamSetup(1).exe" runs, and so does the installer of a recipe for another store.
        EXPECT_EQ(ran, !c.skipped) << c.kind << " " << c.exe;
        EXPECT_EQ(step == "  [1/1] run – Steam ist schon installiert (gemeinsames Steam), übersprungen", c.skipped)
            << step;
        // A skipped step enters the journal too, just like one that ran.
        EXPECT_EQ(Journal::load(layout.journal()).completed.size(), 1u) << c.exe;
    }
}

// The executor's refusals, each before anything runs.
TEST_F(GameSessionStandInTest, PerformRefusesWhatItCannotDo) {
    GameSession game = session();
    LaunchPlan plan = game.plan();
    // Wraps the call in a function for the matcher to invoke and catch from. The action is copied
    // into it, while game and plan are only referenced and must stay alive.
    auto perform = [&](Action action) { return [&game, &plan, action] { game.perform(action, plan); }; };
    // With a timeout of 0 the missing file is reported without waiting.
    EXPECT_THAT(perform(Action::WaitForFile{.path = "${root}/nie", .timeoutSeconds = 0}),
                ThrowsMessage<GameSession::SessionError>("Datei erschien nicht: " + (layout.root() / "nie").string()));
    EXPECT_THAT(perform(Action::StoreInstallGame{}),
                ThrowsMessage<GameSession::SessionError>("Aktion store.installGame wird hier nicht unterstützt"));
    EXPECT_THAT(perform(Action::Copy{.from = "/etc/hostname", .to = "${root}/x"}),
                ThrowsMessage<GameSession::SessionError>("Aktion copy wird hier nicht unterstützt"));
    EXPECT_THAT(perform(Action::Download{.id = "../steam.exe", .url = "https://example.org/x"}),
                ::testing::Throws<Error>());
    // Four ways to name a program outside: a host path, the same through drive Z:, a path that
    // starts in drive C: and climbs out by "..", and another drive.
    for (std::string program : {"/usr/bin/id", "Z:\\usr\\bin\\id", "${drive_c}/../../../../../../bin/sh", "E:\\x.exe"})
        EXPECT_THAT(
            perform(Action::Run{.exe = program}),
            ThrowsMessage<GameSession::SessionError>(HasSubstr("liegt außerhalb des Containers und der Bibliothek")))
            << program;
    // Wine's start runs a host program after "/unix", also when cmd calls it.
    struct HostStart {
        std::string exe;
        std::vector<std::string> args;
        // What the message has to quote. That is the word after "/unix"; the whole argument if cmd
        // got its command line as one string; and "/unix" itself if nothing follows it.
        std::string named;
    } hostStarts[] = {
        {"start", {"/unix", "/usr/bin/touch", "${root}/x"}, "/usr/bin/touch"},
        {"START.EXE", {"/Unix", "/bin/sh"}, "/bin/sh"},
        {"cmd", {"/c", "start", "/unix", "/bin/sh", "-c", "id"}, "/bin/sh"},
        {"cmd.exe", {"/c start /UNIX /bin/sh"}, "/c start /UNIX /bin/sh"},
        {"C:\\windows\\system32\\start.exe", {"/unix"}, "/unix"},
    };
    for (const HostStart& c : hostStarts)
        EXPECT_THAT(perform(Action::Run{.exe = c.exe, .args = c.args}),
                    ThrowsMessage<GameSession::SessionError>("Programm „" + c.named +
                                                             "“ liegt außerhalb des Containers und der Bibliothek"))
            << c.exe;
    // Covers all refusals above at once: none of them got as far as starting wine or wineserver.
    EXPECT_TRUE(takeCalls().empty());

    // Present at once: the wait ends without a sleep.
    test::writeFile(layout.root() / "da", "");
    game.perform(Action::WaitForFile{.path = "${root}/da", .timeoutSeconds = 0}, plan);
    // No process has this name, so the wait is over at the first look.
    game.perform(Action::WaitForProcessExit{.name = "nothing-here.exe", .timeoutSeconds = 0}, plan);
}

// A copy of sleep in the container, started with a Windows path as argument 0
// and the prefix in its environment: a process of the game as Wine shows it.
ChildProcess windowsProcess(const fs::path& container, const std::string& windowsPath) {
    // The copy gives the process an executable path inside the container; running /bin/sleep
    // directly would show a path outside it.
    fs::path program = container / "bin/sleep";
    fs::create_directories(program.parent_path());
    fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
    // After "-c", bash takes the next word as $0 and the one after it as $1. The exec therefore
    // replaces bash by the copied program, shows windowsPath as its argument 0, and keeps the
    // process id that child holds.
    ChildProcess child = ChildProcess::start({"/bin/bash",
                                              {"-c", "exec -a \"$0\" \"$1\" 30", windowsPath, program.string()},
                                              {{"WINEPREFIX", (container / "prefix").string()}},
                                              {},
                                              -1});
    // Until the exec is through, the process id still belongs to bash with other arguments. Both
    // path and argument 0 must fit before a scan by a test can recognise the process.
    auto started = [&] {
        std::optional<ProcessScanner::Info> info = ProcessScanner::info(child.pid());
        return ProcessScanner::executablePath(child.pid()) == program.string() && info && !info->arguments.empty() &&
               info->arguments[0] == windowsPath;
    };
    for (int i = 0; i < 1000 && !started(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return child;
}

// While Steam runs in the prefix its own installation stays where it is: the
// shared one is adopted only into a prefix without a running Steam.
TEST_F(GameSessionStandInTest, SharedSteamIsNotAdoptedWhileSteamRuns) {
    GameSession game = session();
    fs::path own = layout.driveC() / "Program Files (x86)/Steam";
    test::writeFile(own / "steam.exe", "");
    ChildProcess steam = windowsProcess(layout.root(), "C:\\Program Files (x86)\\Steam\\steam.exe");
    game.useSharedSteam(game.plan());
    EXPECT_FALSE(fs::is_symlink(own));
    EXPECT_TRUE(fs::exists(own / "steam.exe"));
    steam.kill();
    // Waits for the end of the process, so the next call no longer finds a running Steam.
    steam.wait();

    game.useSharedSteam(game.plan());
    // The same call as before now puts a link in place of the prefix's own folder.
    EXPECT_TRUE(fs::is_symlink(own));
}

// A store that runs keeps its recorded fingerprint; a store with another
// environment or another registry text is stopped, unless the game runs.
TEST_F(GameSessionStandInTest, StoreIsRestartedWhenItsFingerprintChanged) {
    recipe.store.kind = "battlenet";
    recipe.launch.via = "battlenet";
    GameSession game = session();
    fs::create_directories(layout.driveC());
    LaunchPlan plan = game.plan();
    fs::path recorded = layout.root() / "store-env.sha256";
    EXPECT_FALSE(game.isStoreRunning());

    game.spawnStore(plan, {"C:\\Program Files (x86)\\Battle.net\\Battle.net.exe"}, layout.logs() / "store.log");
    EXPECT_EQ(test::readFile(recorded), GameSession::fingerprint(plan));
    // The file name differs in letter case from the one used for the start, and the store must be
    // recognised all the same.
    ChildProcess store = windowsProcess(layout.root(), "C:\\Program Files (x86)\\Battle.net\\battle.net.EXE");
    EXPECT_TRUE(game.isStoreRunning());

    // Already running: a launch command leaves the record as it was.
    LaunchPlan changed = plan;
    // One more registry value is enough for another fingerprint. The 192 turns up again as dword
    // 000000c0 in the imported file.
    changed.registry.push_back(
        {"HKEY_CURRENT_USER\\Control Panel\\Desktop", "LogPixels", "dword", JSONValue::integer(192)});
    EXPECT_NE(GameSession::fingerprint(changed), GameSession::fingerprint(plan));
    game.spawnStore(changed, {"C:\\Program Files (x86)\\Battle.net\\Battle.net.exe", "--exec=launch x"},
                    layout.logs() / "store.log");
    EXPECT_EQ(test::readFile(recorded), GameSession::fingerprint(plan));
    // The two store starts run on their own; their records come when they do.
    std::vector<Call> started;
    // The records of the two starts may arrive in different looks, so they are gathered over up to
    // 1000 rounds of 10 ms.
    for (int i = 0; i < 1000 && started.size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<Call> more = takeCalls();
        started.insert(started.end(), more.begin(), more.end());
    }
    EXPECT_EQ(started.size(), 2u);

    // The plan matches the recorded fingerprint, so the store is neither stopped nor mentioned in
    // the log.
    game.restartStoreIfEnvironmentChanged(plan);
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_TRUE(lines.empty());

    // A folder of its own gives this process its own copy of the program; the store's copy is
    // being executed and should not be overwritten.
    ChildProcess running = windowsProcess(layout.root() / "game", "C:\\Games\\game.exe");
    game.restartStoreIfEnvironmentChanged(changed);
    EXPECT_TRUE(takeCalls().empty());
    running.kill();
    // The game must be gone before the next call, or the restart would be held back again.
    running.wait();

    game.restartStoreIfEnvironmentChanged(changed);
    std::vector<Call> restart = takeCalls();
    ASSERT_EQ(restart.size(), 2u);
    // The order matters: the old store is stopped first, then the changed registry is imported, so
    // the next start finds the new values.
    EXPECT_THAT(commandLine(restart[0]), ElementsAre("wineserver", "-k"));
    EXPECT_EQ(restart[1].arguments.at(0), "regedit");
    EXPECT_THAT(test::readFile(layout.tmp() / "klt-settings.reg"), HasSubstr("\"LogPixels\"=dword:000000c0"));
    // Exactly one message, so the attempt made while the game was running logged nothing.
    EXPECT_EQ(lines, std::vector<std::string>{"Battle.net läuft mit anderen Einstellungen – starte es neu …"});
    store.kill();
    store.wait();
}

// An existing file given by the caller wins, then the Resources folder next to bin, then bin
// itself. Removing the files one by one uncovers the next place.
TEST_F(GameSessionStandInTest, DialogHelperIsLookedUpInOrder) {
    fs::path bin = folder / "app/bin";
    fs::path resources = test::writeFile(folder / "app/Resources/klt-dialogs.exe", "");
    fs::path beside = test::writeFile(bin / "klt-dialogs.exe", "");
    fs::path own = test::writeFile(folder / "own.exe", "");
    EXPECT_EQ(GameSession::findDialogHelper(own.string(), bin), own);
    EXPECT_EQ(GameSession::findDialogHelper("", bin), resources);
    // A given path without a file is no error; the search goes on as if none had been given.
    EXPECT_EQ(GameSession::findDialogHelper((folder / "missing.exe").string(), bin), resources);
    fs::remove(resources);
    EXPECT_EQ(GameSession::findDialogHelper(std::nullopt, bin), beside);
    fs::remove(beside);
    EXPECT_EQ(GameSession::findDialogHelper(std::nullopt, bin), std::nullopt);
    EXPECT_EQ(GameSession::findDialogHelper(std::nullopt, std::nullopt), std::nullopt);
}

// The helper gets the game's process and the titles; a title with umlauts
// and a dash makes Wine run under a UTF-8 locale when the caller's is not.
// Without a helper, or when wine cannot start, the launch goes on after a warning.
TEST_F(GameSessionStandInTest, DialogHelperStartsUnderAUTF8Locale) {
    recipe.launch.dismissDialogs = std::vector<std::string>{"Prüfung – Hinweis", "Fehler"};
    GameSession game = session();
    LaunchPlan plan = game.plan();
    // A locale that is not UTF-8 forces the case in which the session has to step in for the
    // titles.
    plan.environment["LANG"] = "C";
    fs::create_directories(plan.workingDirectory);
    fs::path helper = test::writeFile(folder / "helper/klt-dialogs.exe", "");
    fs::path log = layout.logs() / "wine.log";
    {
        // The variable holds only within this block, so the second ScopedEnv further down sets it
        // afresh.
        test::ScopedEnv variable("KLT_DIALOGS_EXE", helper.c_str());
        game.spawnDialogHelper(plan, log);
        std::vector<Call> started;
        // The helper runs on its own, so its record is awaited for up to 300 rounds of 10 ms.
        for (int i = 0; i < 300 && started.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            started = takeCalls();
        }
        ASSERT_EQ(started.size(), 1u) << (lines.empty() ? "" : lines[0]);
        std::string windowsHelper = "Z:" + helper.string();
        std::replace(windowsHelper.begin(), windowsHelper.end(), '/', '\\');
        EXPECT_THAT(started[0].arguments, ElementsAre(windowsHelper, "--process", "game.exe", "--timeout", "300",
                                                      "Prüfung – Hinweis", "Fehler"));
        // LC_ALL takes precedence over LANG, so the plan's LANG can stay as it is and the helper
        // still gets a UTF-8 locale.
        EXPECT_EQ(started[0].environment.at("LC_ALL"), "C.UTF-8");
        EXPECT_EQ(started[0].environment.at("LANG"), "C");

        LaunchPlan broken = plan;
        // An engine folder that does not exist makes the start itself fail; the call must return
        // with a warning instead of throwing.
        broken.engine.root = folder / "no-engine";
        game.spawnDialogHelper(broken, log);
    }
    test::ScopedEnv missing("KLT_DIALOGS_EXE", (folder / "missing.exe").c_str());
    game.spawnDialogHelper(plan, log);
    // The successful start logged nothing, so the two failed ones account for both lines, in this
    // order.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], ::testing::StartsWith("⚠︎ klt-dialogs.exe ließ sich nicht starten: "));
    EXPECT_THAT(lines[0], HasSubstr("no-engine"));
    EXPECT_EQ(lines[1], "⚠︎ klt-dialogs.exe fehlt – Dialoge werden nicht automatisch geschlossen");
}

}  // namespace
}  // namespace klt
