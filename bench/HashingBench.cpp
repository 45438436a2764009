/*
 * Times hashing a 1 GiB file in-process against running the sha256sum command on the same file.
 * Both benchmarks call largeFile before their timed loop, so whichever runs first creates the file
 * outside the measurement. The peer's time includes starting a shell and the tool on each
 * iteration.
 */
#include "KLTFoundation/Hashing.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// One 1 GiB file of varied bytes, made once and removed at exit.
const std::filesystem::path& largeFile() {
    static const std::filesystem::path path = [] {
        std::filesystem::path file = std::filesystem::temp_directory_path() / "klt-bench-1GiB.bin";
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        std::string block(1 << 20, '\0');
        for (int i = 0; i < 1024; ++i) {
            for (size_t j = 0; j < block.size(); ++j)
                block[j] = static_cast<char>((j * 31 + static_cast<size_t>(i) * 7) >> 3);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        // std::atexit takes a plain function pointer, so the lambda can't capture the path and
        // builds it again; both spellings of the name must stay the same.
        std::atexit([] { std::filesystem::remove(std::filesystem::temp_directory_path() / "klt-bench-1GiB.bin"); });
        return file;
    }();
    return path;
}

void sha256Ours(benchmark::State& state) {
    const auto& file = largeFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(klt::Hashing::sha256(file));
}

void sha256Peer(benchmark::State& state) {
    std::string command = "sha256sum " + largeFile().string() + " >/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("sha256sum failed");
}

}  // namespace

BENCHMARK(sha256Ours)->Name("sha256_1GiB/ours")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(sha256Peer)->Name("sha256_1GiB/peer")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
