/*
 * Compares FileCopy::copyTree with "cp -a" on the same generated folder tree. The tree is built at
 * first use, and each iteration copies it to one fixed target that is cleared with the clock
 * paused.
 */
#include "Platform/FileCopy.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// An engine-like tree: 2000 small files in 40 folders, a few links, and four
// 16 MiB libraries; made once and removed at exit.
const fs::path& sourceTree() {
    static const fs::path root = [] {
        fs::path tree = fs::temp_directory_path() / "klt-bench-tree";
        // A run that was cut short may have left its tree behind, and create_symlink fails on a
        // name that exists.
        fs::remove_all(tree);
        std::string small(4096, 's'), large(16 << 20, 'l');
        for (int folder = 0; folder < 40; ++folder) {
            fs::path dir = tree / ("lib" + std::to_string(folder));
            fs::create_directories(dir);
            for (int file = 0; file < 50; ++file)
                std::ofstream(dir / ("f" + std::to_string(file) + ".dll"), std::ios::binary) << small;
            // The link is relative, so in a copy it points to the copied f0.dll and not back to
            // the source.
            fs::create_symlink("f0.dll", dir / "link.dll");
        }
        for (int file = 0; file < 4; ++file)
            std::ofstream(tree / ("big" + std::to_string(file) + ".so"), std::ios::binary) << large;
        // atexit takes a plain function, so the lambda can't capture the paths; both are spelled
        // out again and must match those used elsewhere here.
        std::atexit([] {
            fs::remove_all(fs::temp_directory_path() / "klt-bench-tree");
            fs::remove_all(fs::temp_directory_path() / "klt-bench-tree-copy");
        });
        return tree;
    }();
    return root;
}

const fs::path target = fs::temp_directory_path() / "klt-bench-tree-copy";

void copyTreeOurs(benchmark::State& state) {
    const fs::path& source = sourceTree();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
        klt::FileCopy::copyTree(source, target);
    }
}

void copyTreePeer(benchmark::State& state) {
    std::string command = "cp -a " + sourceTree().string() + " " + target.string();
    for (auto _ : state) {
        state.PauseTiming();
        // If the target still existed, cp would put the tree inside it as a subfolder instead of
        // creating it.
        fs::remove_all(target);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cp failed");
    }
}

}  // namespace

BENCHMARK(copyTreeOurs)->Name("copyTree_engine/ours")->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
// Real time is needed because cp works in a process of its own, whose CPU time isn't counted for
// this one.
BENCHMARK(copyTreePeer)->Name("copyTree_engine/peer")->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
