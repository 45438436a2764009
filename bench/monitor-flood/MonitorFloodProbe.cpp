// Both sides of the flooding-log benchmark, by its first argument:
//   write <log> <seconds>   appends lines to the log at 20 MB/s for that long,
//                           then lingers 5 s, so the launcher can take its last
//                           sample while the game still runs;
//   watch <data root> <log> runs a launcher on the game "flood" of the data
//                           root (this program, copied there as Game.exe) at
//                           the default 30 s interval until the game ends, then
//                           prints "peak_kb <VmHWM> hits <log hits>".
#include "LauncherStandIns.h"
#include "Platform/Files.h"
#include "RuntimeKit/Sessions/Launcher.h"

#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t bytesPerSecond = 20'000'000;
constexpr int burstsPerSecond = 20;

int write(const fs::path& log, int seconds) {
    const std::string line = "frame 0000042 took 16.6 ms, shader cache miss, stutter 3 ms\n";
    std::string burst;
    while (burst.size() + line.size() <= bytesPerSecond / burstsPerSecond)
        burst += line;
    int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return 1;
    const Clock::time_point begin = Clock::now();
    for (int round = 0; round < seconds * burstsPerSecond; ++round) {
        klt::Files::writeAll(fd, burst, [](int error) { return klt::SystemError("log", error); });
        std::this_thread::sleep_until(begin + (round + 1) * std::chrono::milliseconds(1000 / burstsPerSecond));
    }
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    return 0;
}

long peakKilobytes() {
    std::string status = klt::Files::readText("/proc/self/status").value_or("");
    size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

int watch(const fs::path& root, const fs::path& log) {
    klt::Recipe recipe;
    recipe.id = "flood";
    recipe.title = "Flood";
    recipe.store.kind = "steam";
    recipe.launch.relaunchGraceSeconds = 0;
    recipe.measurement = klt::Recipe::Measurement{
        "Game.exe", log.string(), {{{"shader", "shader cache miss", 100}, {"stutter", "stutter [0-9]+ ms", 100}}}};
    klt::GameSession session(recipe, klt::DataRoot(root), {}, [](const std::string&) {});
    klt::Launcher launcher(session, klt::bench::standInLauncherServices(session));
    launcher.setKeepStoreRunning(true);
    int64_t hits = 0;
    launcher.setOnSample([&](const klt::SessionMonitor::Sample& sample) {
        for (const auto& [name, count] : sample.logHits)
            hits += count;
    });
    launcher.run();
    std::printf("peak_kb %ld hits %lld\n", peakKilobytes(), static_cast<long long>(hits));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 4)
        return write(argv[2], std::atoi(argv[3]));
    if (mode == "watch" && argc == 4)
        return watch(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s write <log> <seconds> | watch <data root> <log>\n", argv[0]);
    return 2;
}
