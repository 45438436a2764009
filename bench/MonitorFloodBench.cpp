#include <benchmark/benchmark.h>

#ifdef KLT_MONITOR_FLOOD_PROBE

#include "KLTFoundation/DataRoot.h"
#include "Platform/ChildProcess.h"
#include "Platform/OutputPipe.h"
#include "Support/TempFolder.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int floodSeconds = 30;
// Every line of the flood holds one hit of each of the watcher's two patterns.
constexpr int64_t leastHits = 2 * 500'000;

// A launcher at the default 30 s interval watching a stand-in game whose log
// grows at 20 MB/s for 30 s: the peak resident memory of the launcher's
// process, in MB (10^6 bytes).
void floodPeak(benchmark::State& state) {
    for (auto _ : state) {
        klt::test::TempFolder folder;
        klt::DataRoot root(folder / "data");
        fs::path bin = root.game("flood").root() / "bin";
        fs::create_directories(bin);
        fs::copy_file(KLT_MONITOR_FLOOD_PROBE, bin / "Game.exe");
        fs::path log = folder / "game.log";
        klt::test::writeFile(log, "");
        klt::ChildProcess game = klt::ChildProcess::start(
            {bin / "Game.exe", {"write", log.string(), std::to_string(floodSeconds)}, {}, {}, -1});
        klt::OutputPipe output;
        klt::ChildProcess watcher = klt::ChildProcess::start(
            {KLT_MONITOR_FLOOD_PROBE, {"watch", root.url().string(), log.string()}, {}, {}, output.writeEnd()});
        output.closeWriteEnd();
        std::optional<int> status;
        while (!status)
            status = watcher.wait(klt::ChildProcess::Clock::now() + 10min, {}, &output);
        game.kill();
        game.wait();
        long peak = -1;
        long long hits = 0;
        if (*status != 0 || std::sscanf(output.bytes().c_str(), "peak_kb %ld hits %lld", &peak, &hits) != 2) {
            state.SkipWithError("the watcher failed");
            return;
        }
        if (hits < leastHits) {
            state.SkipWithError("the watcher saw too little of the flood");
            return;
        }
        state.SetIterationTime(1);
        state.counters["MB"] = static_cast<double>(peak) * 1024 / 1e6;
    }
}

}  // namespace

// Not a time: bench/run prints the median peak as "monitor_flood_peak_mb: <n> MB".
BENCHMARK(floodPeak)->Name("monitor_flood_peak_mb")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

#endif
