#include "LauncherStandIns.h"
#include "Platform/ChildProcess.h"
#include "RuntimeKit/Sessions/Launcher.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int watchSeconds = 60;
const fs::path folder = fs::temp_directory_path() / "klt-bench-launcher";

// A game and its store, copies of sleep inside the game's container, so that
// the process scanner counts them by their place; started afresh per round.
struct Game {
    klt::DataRoot root{folder / "data"};
    klt::GameLayout layout = root.game("bench");
    std::optional<klt::ChildProcess> store, game;

    Game() {
        fs::remove_all(folder);
        fs::create_directories(layout.root() / "bin");
        fs::copy_file("/bin/sleep", layout.root() / "bin/Store.exe");
        fs::copy_file("/bin/sleep", layout.root() / "bin/Game.exe");
        store = start("Store.exe", watchSeconds + 30);
        game = start("Game.exe", watchSeconds);
    }
    ~Game() {
        for (std::optional<klt::ChildProcess>* child : {&store, &game}) {
            (*child)->kill();
            (*child)->wait();
        }
        fs::remove_all(folder);
    }

    klt::ChildProcess start(const std::string& name, int seconds) const {
        klt::ChildProcess::Options options;
        options.executable = layout.root() / "bin" / name;
        options.arguments = {std::to_string(seconds)};
        return klt::ChildProcess::start(options);
    }
};

double threadCPUSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double childrenCPUSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The launcher watching the game for a minute, a sample every second: the
// real process table, liveness tests, monitor and sleeps; only the session's
// operations are stand-ins, and the store is kept running at the end.
void watchOurs(benchmark::State& state) {
    for (auto _ : state) {
        Game game;
        klt::Recipe recipe;
        recipe.id = "bench";
        recipe.title = "Bench";
        recipe.store.kind = "steam";
        recipe.launch.relaunchGraceSeconds = 0;
        klt::GameSession session(recipe, game.root, {}, [](const std::string&) {});
        klt::Launcher launcher(session, klt::bench::standInLauncherServices(session));
        launcher.setSampleInterval(1s);
        launcher.setKeepStoreRunning(true);
        double before = threadCPUSeconds();
        launcher.run();
        state.SetIterationTime(threadCPUSeconds() - before);
    }
}

// top watching the same two processes for the same minute.
void watchPeer(benchmark::State& state) {
    for (auto _ : state) {
        Game game;
        std::string pids = std::to_string(game.store->pid()) + "," + std::to_string(game.game->pid());
        double before = childrenCPUSeconds();
        klt::ChildProcess::Options options;
        options.executable = "/usr/bin/top";
        options.arguments = {"-b", "-d", "1", "-n", std::to_string(watchSeconds), "-p", pids};
        options.environment = {{"TERM", "dumb"}};
        klt::ChildProcess top = klt::ChildProcess::start(options);
        if (top.wait() != 0)
            state.SkipWithError("top failed");
        state.SetIterationTime(childrenCPUSeconds() - before);
    }
}

}  // namespace

// "Time" is CPU time here, so the ratio is top's CPU over ours.
BENCHMARK(watchOurs)->Name("monitor_cpu/ours")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(watchPeer)->Name("monitor_cpu/peer")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
