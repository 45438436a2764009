#include "KLTFoundation/DataRoot.h"
#include "Platform/AppendFile.h"
#include "Platform/ChildProcess.h"
#include "Platform/Files.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "RuntimeKit/Stores/SharedSteam.h"
#include "Support/TempFolder.h"
#include "Support/WineHarness.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const fs::path folder = fs::temp_directory_path() / "klt-bench-launch";
const std::string gameExe = "demo.exe";
const std::string gameFolder = "Kaltris Demo";

// The demo game as a direct launch on the harness's engine.
std::string recipeText() {
    return R"({"schemaVersion": 1, "id": "kaltris-demo", "version": 1, "title": "Kaltris Demo",
  "minAppVersion": "0.1", "requiredCapabilities": [],
  "store": {"kind": "steam", "appId": "0", "installFolder": ")" +
           gameFolder + R"(", "executable": ")" + gameExe + R"("},
  "engine": "wine-system@bench", "prefix": {"arch": "win64", "windowsVersion": "win10"},
  "graphicsProfiles": [{"id": "standard", "title": {"de": "Standard"}, "default": true, "components": []}],
  "displayPresets": [{"id": "native", "title": {"de": "Nativ"}, "default": true, "retina": false,
                      "resolution": "native"}],
  "setup": [],
  "launch": {"via": "direct", "gameProcess": ")" +
           gameExe + R"(", "relaunchGraceSeconds": 0, "shutdownGraceSeconds": 0},
  "controller": {"mode": "none"}})";
}

// A data root with the harness's engine installed, the demo game in the shared
// Steam folder and a copy of the harness's booted prefix; one launch composes
// the game's runtime before anything is timed.
struct Game {
    klt::test::WineHarness& wine = klt::test::WineHarness::shared();
    klt::DataRoot root{folder / "data"};
    klt::GameLayout layout = root.game("kaltris-demo");
    fs::path recipe = folder / "recipe.json";
    fs::path log = folder / "bench.log";

    Game() {
        fs::remove_all(folder);
        fs::create_directories(root.engines());
        fs::copy(wine.engine(), root.engines() / "wine-system@bench",
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::path game = klt::SharedSteam::root(root) / "Program Files/steamapps/common" / gameFolder / gameExe;
        fs::create_directories(game.parent_path());
        fs::copy_file(wine.buildProgram("demo", klt::test::readFile(KLT_DEMO_GAME_SOURCE), {"-mwindows"}), game);
        klt::test::writeFile(recipe, recipeText());
        wine.copyPrefix(layout.root());
        klt::ChildProcess warmUp = startKlt();
        warmUp.wait();
    }
    ~Game() {
        wine.stopPrefix(layout.prefix());
        fs::remove_all(folder);
    }

    klt::ChildProcess startKlt() const {
        klt::AppendFile output(log);
        std::map<std::string, std::string> environment{{"KLT_DATA_ROOT", root.url().string()},
                                                       {"HOME", (folder / "home").string()},
                                                       {"PATH", "/usr/bin:/bin"},
                                                       {"LANG", "C.UTF-8"},
                                                       {"DISPLAY", wine.display()}};
        return klt::ChildProcess::start(
            {KLT_EXE_PATH, {"launch", recipe.string(), "--interval", "1"}, environment, {}, output.descriptor()});
    }

    klt::ChildProcess startBare() const {
        klt::AppendFile output(log);
        std::string windowsPath = "C:\\Program Files (x86)\\Steam\\steamapps\\common\\" + gameFolder + "\\" + gameExe;
        return klt::ChildProcess::start(
            {wine.wine(), {windowsPath}, wine.environment(layout.prefix()), layout.driveC(), output.descriptor()});
    }

    // Seconds from the start until the game's process runs in the prefix;
    // nothing when it does not appear within a minute.
    std::optional<double> timeToGame(const std::function<klt::ChildProcess()>& start) const {
        // Each round starts from a booted prefix with no Wine server left.
        wine.stopPrefix(layout.prefix());
        Clock::time_point begin = Clock::now();
        klt::ChildProcess child = start();
        std::optional<double> seconds;
        while (!seconds && Clock::now() - begin < 60s) {
            if (!klt::ProcessScanner::find(gameExe, layout.prefix()).empty())
                seconds = std::chrono::duration<double>(Clock::now() - begin).count();
            else
                std::this_thread::sleep_for(10ms);
        }
        if (!seconds)
            child.kill();
        child.wait();
        return seconds;
    }
};

Game& game() {
    static Game game;
    return game;
}

void measure(benchmark::State& state, std::function<klt::ChildProcess()> start) {
    for (auto _ : state) {
        std::optional<double> seconds = game().timeToGame(start);
        if (!seconds) {
            state.SkipWithError("the game did not start");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}

// `klt launch` of the demo game: the plan, the prefix's preparation and the start.
void launchOurs(benchmark::State& state) {
    measure(state, [] { return game().startKlt(); });
}

// The same game started by Wine alone in the same prefix.
void launchPeer(benchmark::State& state) {
    measure(state, [] { return game().startBare(); });
}

}  // namespace

// "Time" is the time until the game's process runs, so the ratio is bare Wine's over klt's.
BENCHMARK(launchOurs)->Name("launch_overhead/ours")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(launchPeer)->Name("launch_overhead/peer")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
