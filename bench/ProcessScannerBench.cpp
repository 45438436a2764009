/*
 * Times a process scan for one Wine prefix against ps listing every process, with 500 extra
 * sleepers running. Each benchmark calls startSleepers before its loop, so the set-up isn't timed
 * and both see the same load.
 */
#include "Platform/ChildProcess.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path folder = fs::temp_directory_path() / "klt-bench-processes";

// 500 sleeping processes from outside /usr with a Wine prefix of their own,
// so the scan reads every one of them in full; started once, killed at exit.
void startSleepers() {
    static std::vector<klt::ChildProcess> sleepers;
    // The library may call a benchmark function several times to settle the iteration count; this
    // keeps later calls from starting 500 more.
    if (!sleepers.empty())
        return;
    fs::remove_all(folder);
    fs::create_directories(folder / "engine");
    fs::copy_file("/bin/sleep", folder / "engine/wine64");
    std::map<std::string, std::string> environment{{"WINEPREFIX", (folder / "other/prefix").string()},
                                                   {"PATH", "/usr/bin:/bin"}};
    for (int i = 0; i < 500; ++i)
        sleepers.push_back(klt::ChildProcess::start({folder / "engine/wine64", {"600"}, environment, {}, -1}));
    // The vector is constructed before this handler is registered, so the handler runs before its
    // destruction. All sleepers are killed before the first wait, so they end in parallel.
    std::atexit([] {
        for (klt::ChildProcess& sleeper : sleepers)
            sleeper.kill();
        for (klt::ChildProcess& sleeper : sleepers)
            sleeper.wait();
        fs::remove_all(folder);
    });
}

void scanOurs(benchmark::State& state) {
    startSleepers();
    for (auto _ : state)
        benchmark::DoNotOptimize(klt::ProcessScanner::processes(folder / "game/prefix"));
}

void scanPeer(benchmark::State& state) {
    startSleepers();
    for (auto _ : state) {
        klt::ChildProcess ps = klt::ChildProcess::start({"/usr/bin/ps", {"-e", "-o", "pid=,args="}, {}, {}, -1});
        if (ps.wait() != 0)
            state.SkipWithError("ps failed");
    }
}

}  // namespace

BENCHMARK(scanOurs)->Name("process_scan_500/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(scanPeer)->Name("process_scan_500/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
