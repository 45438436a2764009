/*
 * Measures composing a game's runtime from an engine folder, next to a plain cp -a of that engine,
 * and the repeat call when a runtime already exists. All three benchmarks share one Fixture, built
 * on first use before any timed loop. The first two clear their target with the clock paused, so
 * each iteration starts from nothing.
 */
#include "RuntimeKit/Provisioning/RuntimeComposer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A synthetic engine of 3000 files and 600 MB (200 KB each, in 30 folders),
// made once beside a game container and removed at exit.
struct Fixture {
    // Must stay ahead of engine and layout, which are initialised from it in declaration order.
    fs::path folder = fs::temp_directory_path() / "klt-bench-runtime";
    klt::EngineInstall engine{"wine@bench", folder / "Engines/wine@bench"};
    klt::GameLayout layout{folder / "Games/bench"};

    Fixture() {
        fs::remove_all(folder);
        std::string block(200 * 1000, '\0');
        for (int file = 0; file < 3000; ++file) {
            // Changes one byte in every 64, so neighbouring files differ: file 1 gets 1, 65, 129
            // at offsets 0, 64, 128, where file 0 gets 0, 64, 128.
            for (size_t i = 0; i < block.size(); i += 64)
                block[i] = static_cast<char>(file + i);
            fs::path path = engine.root / ("lib/wine/part" + std::to_string(file % 30)) /
                            ("module" + std::to_string(file) + ".dll");
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary).write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        fs::create_directories(engine.root / "bin");
        std::ofstream(engine.root / "bin/wine") << "#!/bin/sh\n";
        std::ofstream(engine.root / "engine.json") << R"({"id":"wine","version":"bench"})";
        std::atexit([] { fs::remove_all(fs::temp_directory_path() / "klt-bench-runtime"); });
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void composeOurs(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(f.layout.root() / "runtime");
        state.ResumeTiming();
        benchmark::DoNotOptimize(klt::RuntimeComposer::compose(f.layout, f.engine, {}));
    }
}

void composePeer(benchmark::State& state) {
    Fixture& f = fixture();
    fs::path target = f.folder / "copy";
    std::string command = "cp -a '" + f.engine.root.string() + "' '" + target.string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        // With the target still there, cp would place the engine inside it as copy/wine@bench
        // instead of recreating it.
        fs::remove_all(target);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cp -a failed");
    }
}

// The common case: nothing changed, the stamp matches.
void reuseOurs(benchmark::State& state) {
    Fixture& f = fixture();
    // This untimed call makes sure a runtime exists, so the loop measures reuse even when this
    // benchmark runs alone.
    klt::RuntimeComposer::compose(f.layout, f.engine, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(klt::RuntimeComposer::compose(f.layout, f.engine, {}));
}

}  // namespace

BENCHMARK(composeOurs)->Name("compose_3000_files/ours")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(composePeer)->Name("compose_3000_files/peer")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(reuseOurs)->Name("compose_reuse")->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
