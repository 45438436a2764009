#include "RuntimeKit/Stores/GameMovers.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// A 2 GiB game of 5000 files in 50 folders, made once on disk and moved back
// and forth, so that every second iteration brings it home again.
constexpr int folders = 50;
constexpr int filesPerFolder = 100;
constexpr size_t fileSize = 429 << 10;
constexpr uintmax_t gameBytes = uintmax_t{folders} * filesPerFolder * fileSize;

const fs::path diskRoot = fs::temp_directory_path() / "klt-bench-movers";
const fs::path memoryRoot = "/dev/shm/klt-bench-movers";

void removeRoots() {
    fs::remove_all(diskRoot);
    fs::remove_all(memoryRoot);
}

fs::path steamApps(const fs::path& root, const std::string& side) {
    return root / side / "steamapps";
}

// The game in "a/steamapps" of the disk folder; made at the first call.
void makeGame() {
    static const bool made = [] {
        removeRoots();
        std::atexit(removeRoots);
        fs::path apps = steamApps(diskRoot, "a");
        std::string bytes(fileSize, '\0');
        for (size_t index = 0; index < bytes.size(); ++index)
            bytes[index] = static_cast<char>(index * 2654435761u >> 13);
        for (int folder = 0; folder < folders; ++folder) {
            fs::path dir = apps / "common/Game" / "data";
            dir += std::to_string(folder);
            fs::create_directories(dir);
            for (int file = 0; file < filesPerFolder; ++file) {
                fs::path name = dir / std::to_string(file);
                name += ".pak";
                std::ofstream(name, std::ios::binary) << bytes;
            }
        }
        std::ofstream(apps / "appmanifest_42.acf") << "\"AppState\"\n{\n\t\"appid\"\t\t\"42\"\n}\n";
        ::sync();
        return true;
    }();
    (void)made;
}

// The memory file system holds a second copy only when the machine can spare it.
bool memoryCanHoldTheGame() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key, unit;
    uintmax_t kilobytes = 0;
    // Lines read "MemAvailable:   20123456 kB".
    while (meminfo >> key >> kilobytes >> unit)
        if (key == "MemAvailable:")
            return kilobytes * 1024 > 3 * gameBytes;
    return false;
}

// Moves the game from `first` to `second` and back on alternate iterations;
// an even iteration count ends with the game where it started.
template <typename Move>
void moveBackAndForth(benchmark::State& state, const fs::path& first, const fs::path& second, Move move) {
    makeGame();
    if (second.string().starts_with(memoryRoot.string()) && !memoryCanHoldTheGame()) {
        state.SkipWithError("not enough free memory for the tmpfs copy");
        return;
    }
    fs::create_directories(second);
    bool outbound = true;
    for (auto _ : state) {
        move(outbound ? first : second, outbound ? second : first);
        outbound = !outbound;
        state.PauseTiming();
        ::sync();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gameBytes));
}

void ours(const fs::path& from, const fs::path& to) {
    klt::SteamGameMover{"42", "Game", from, to}.run({});
}

std::string quoted(const fs::path& path) {
    std::string text = "'";
    text += path.string();
    text += "'";
    return text;
}

// Like ours, it deletes the source only once the copy is on the drive.
void peer(const fs::path& from, const fs::path& to) {
    fs::create_directories(to / "common");
    std::string command = "cp -a ";
    command += quoted(from / "common/Game") + " " + quoted(to / "common");
    command += " && cp -a " + quoted(from / "appmanifest_42.acf") + " " + quoted(to);
    command += " && sync && rm -rf " + quoted(from / "common/Game") + " " + quoted(from / "appmanifest_42.acf");
    if (std::system(command.c_str()) != 0)
        std::abort();
}

void sameDiskOurs(benchmark::State& state) {
    moveBackAndForth(state, steamApps(diskRoot, "a"), steamApps(diskRoot, "b"), ours);
}
void sameDiskPeer(benchmark::State& state) {
    moveBackAndForth(state, steamApps(diskRoot, "a"), steamApps(diskRoot, "b"), peer);
}
void diskToMemoryOurs(benchmark::State& state) {
    moveBackAndForth(state, steamApps(diskRoot, "a"), steamApps(memoryRoot, "b"), ours);
}
void diskToMemoryPeer(benchmark::State& state) {
    moveBackAndForth(state, steamApps(diskRoot, "a"), steamApps(memoryRoot, "b"), peer);
}

}  // namespace

BENCHMARK(sameDiskOurs)->Name("moveGame_sameDisk/ours")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(sameDiskPeer)->Name("moveGame_sameDisk/peer")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(diskToMemoryOurs)
    ->Name("moveGame_diskToTmpfs/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK(diskToMemoryPeer)
    ->Name("moveGame_diskToTmpfs/peer")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
